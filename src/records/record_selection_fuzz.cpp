// Fuzz target: a record selection's stored form decoded from arbitrary
// bytes. What decodes is written back byte for byte, and when it fits a
// small panel (a text, an amount, a date) it is matched against a record
// without harm.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "records/definition_editor.h"
#include "records/field_value.h"
#include "records/record_selection.h"
#include "records/record_selection_text.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> item(data, size);
  std::string why;
  const std::optional<zq::RecordSelection> s = zq::RecordSelection::decode(item, &why);
  if (!s) {
    check(!why.empty());
    return 0;
  }
  check(s->encode() == std::vector<uint8_t>(item.begin(), item.end()));
  zq::NationalSettings national;
  zq::PanelDefinition panel = zq::PanelDefinition::new_panel(s->panel(), 0);
  zq::add_field_from_picture(panel, "A12", 0, 0, false, national);
  zq::add_field_from_picture(panel, "G-ZZZ9.99", 0, 1, false, national);
  zq::add_field_from_picture(panel, "DDMYZ9.99.99", 0, 2, false, national);
  if (!s->unfit_for(panel).empty()) return 0;
  zq::CharacterTable collating{}, upper{};
  for (int c = 0; c < 256; ++c) collating[c] = upper[c] = static_cast<uint8_t>(c);
  const zq::Collation collation(collating, upper);
  const std::vector<uint8_t> record = zq::empty_record(panel);
  const bool in = s->matches(panel, record, collation);
  check(s->passes(panel, record, collation, true) == !in);
  for (const zq::SelectionCondition& c : s->conditions()) {
    (void)zq::condition_text(panel, *panel.field(c.field), c, national);
  }
  return 0;
}
