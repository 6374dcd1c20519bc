// A report body checked before its run writes anything: the fields its
// codes name, the variables it reads, its pictures, its calculations.

#include <algorithm>

#include "reports/field_output.h"
#include "reports/report_run_engine.h"
#include "reports/report_values.h"
#include "storage/content_stream.h"

namespace zq {

// Every field a code names, every variable read and every picture is
// checked before anything is written, so that a faulty body writes
// nothing.
void ReportRunEngine::check_body() {
  check_level(scan_.top, panel_);
  // Only membership counts, not order: a variable may be read in the body before the code that
  // sets it.
  for (int n : scan_.variables_read) {
    if (std::find(scan_.variables_defined.begin(), scan_.variables_defined.end(), n) ==
        scan_.variables_defined.end()) {
      fail("the body reads report variable " + std::to_string(n) +
           ", which no calculation (code 20) or input (code 21) sets");
    }
  }
  ContentReader reader(report_.body);
  // The offset is taken before next(), so it is where the item starts; a continue still moves it
  // on.
  for (size_t at = 0;; at = reader.position()) {
    const ContentItem item = reader.next();
    if (item.kind == ContentItem::Kind::kEnd) break;
    if (item.kind != ContentItem::Kind::kCode || item.bytes[0] != kCodeField) continue;
    const std::optional<FieldCode> f = decode_field_code(item.bytes);
    const SplitPicture split = split_output_letter(f->picture);
    if (!report_picture_usable(split.picture, p_.national)) {
      fail("the picture \"" + std::string(split.picture) + "\" at byte " +
           std::to_string(at) + " cannot be used");
    }
    // One slot for each body byte, -1 where no field code starts. It is made at the first field
    // code, so a body without one leaves field_at_ empty.
    if (field_at_.empty()) field_at_.assign(report_.body.size(), -1);
    // Taken before emplace_back(), so it is the index the new entry is about to get.
    field_at_[at] = static_cast<int32_t>(fields_.size());
    PreparedField& prepared = fields_.emplace_back();
    prepared.code = *f;
    prepared.picture = std::string(split.picture);
    prepared.letter = split.letter;
    prepared.month_name = split.picture == kMonthNameDatePicture;
    if (const auto count = scan_.record_counts.find(at);
        count != scan_.record_counts.end()) {
      prepared.count_set = count->second;
    }
  }
  // Comes after the loop, because it looks codes up by body offset and writes into the entries
  // prepared there.
  mark_totals(scan_.top);
}

// Gives each totalled field code the index of its set within its own level. A linked report's
// level counts from 0 again, so the number has a meaning only together with its level.
void ReportRunEngine::mark_totals(const BodyLevel& level) {
  for (size_t set = 0; set < level.totals.size(); ++set) {
    for (size_t at : level.totals[set])
      field_code(at).total_set = static_cast<int>(set);
  }
  for (const auto& [at, child] : level.linked) mark_totals(*child);
}

// A linked report's fields are fields of the panel its link reaches.
void ReportRunEngine::check_level(const BodyLevel& level,
                                  const PanelDefinition& panel) {
  for (const std::vector<uint8_t>& path : level.field_paths)
    check_field_path(path, panel);
  // The link field is looked up in the panel of the level that holds the linked report; the child
  // level is then checked against the link's target. fail() must not return, since link and target
  // are dereferenced after it.
  for (const auto& [at, child] : level.linked) {
    const std::optional<FieldEntry> f = panel.field(child->link_field);
    const std::optional<LinkDefinition> link = f ? panel.link(*f) : std::nullopt;
    if (!link) {
      fail("the linked report at byte " + std::to_string(at) + " names field " +
           std::to_string(child->link_field) + ", which is no link");
    }
    const std::optional<PanelDefinition> target =
        p_.panels.definition(link->target_panel);
    if (!target)
      fail("the linked report at byte " + std::to_string(at) + " reaches panel " +
           std::to_string(link->target_panel) + ", which does not exist");
    check_level(*child, *target);
  }
}

// A path of a field code: 1,F a field of the panel; longer paths follow
// link fields, each naming a field of the panel reached so far. Paths
// from 0 are report variables and counters.
void ReportRunEngine::check_field_path(std::span<const uint8_t> path,
                                       const PanelDefinition& panel) {
  // There is nothing to look up in a panel here: an empty path is a system value such as the date,
  // and variables are compared with their definitions in check_body().
  if (path.empty() || path[0] == 0) return;
  if (path.size() == 2) {
    if (!panel.field(path[1])) {
      fail("the body names field " + std::to_string(path[1]) + ", which panel " +
           std::to_string(panel.number()) + " does not have");
    }
    return;
  }
  std::optional<FieldEntry> link_field = panel.field(path[1]);
  std::optional<LinkDefinition> link =
      link_field ? panel.link(*link_field) : std::optional<LinkDefinition>();
  if (!link) {
    fail("the body follows field " + std::to_string(path[1]) + " of panel " +
         std::to_string(panel.number()) + ", which is no link");
  }
  const std::optional<PanelDefinition> target =
      p_.panels.definition(link->target_panel);
  if (!target)
    fail("a link of the body reaches panel " + std::to_string(link->target_panel) +
         ", which does not exist");
  // The link field's byte moves to the front and is overwritten with 1, the mark of a field of the
  // panel at hand. The path 1, 7, 4 needs a link in field 7 and goes on as 1, 4 in the target
  // panel. Each call drops one byte, so the recursion ends at two.
  std::vector<uint8_t> rest(path.begin() + 1, path.end());
  rest[0] = 1;
  check_field_path(rest, *target);
}

void ReportRunEngine::compile_calculations() {
  ContentReader reader(report_.body);
  for (size_t at = 0;; at = reader.position()) {
    const ContentItem item = reader.next();
    if (item.kind == ContentItem::Kind::kEnd) break;
    if (item.kind != ContentItem::Kind::kCode || item.bytes[0] != kCodeCalculation)
      continue;
    // Skips the code type, the variable number and two more bytes; the source's stream starts at
    // byte 4.
    const CompileResult compiled = p_.compiler.compile(item.bytes.subspan(4));
    if (!compiled.ok()) {
      fail("the calculation of report variable " + std::to_string(item.bytes[1]) +
           " does not compile: error " + std::to_string(compiled.error.number) +
           " at line " + std::to_string(compiled.error.where.line) + ", column " +
           std::to_string(compiled.error.where.column));
    }
    // Kept by body offset, not by variable number, so two calculations that set the same variable
    // both stay.
    calculations_[at] = compiled.code;
  }
}

}  // namespace zq
