/*
 * Recomputes the totals that records post into other records and reports where a stored value
 * differs. posted_sums gives, for each panel and field, the expected record images by record
 * number; the target's data file is then walked and compared with those images in that one field.
 * The data files are opened here for shared reading only.
 */
#include "tools/posting_check.h"

#include <optional>

#include "records/field_value.h"
#include "records/record_file.h"

namespace zq {
namespace {

constexpr size_t kMaxReportsPerField = 20;

const PanelDefinition* find(const std::vector<PanelDefinition>& all, int number) {
  for (const PanelDefinition& d : all) {
    if (d.number() == number) return &d;
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> check_posted_totals(
    Env& env, Storage& storage, PanelStore& panels,
    const std::vector<PanelDefinition>& definitions, const DatabaseTables& tables) {
  const NationalSettings national = database_national(tables);
  const PostedSums sums = posted_sums(env, storage, panels, definitions, definitions,
                                      national, tables.collating, tables.upper_case);
  std::vector<std::string> out;
  for (const auto& [where, images] : sums) {
    const PanelDefinition* target = find(definitions, where.first);
    const std::optional<FieldEntry> field = target->field(where.second);
    RecordFile file(storage, *target, panels.data_file_path(*target), kModeSharedRead);
    // A panel whose data file cannot be opened contributes no lines.
    if (!file.is_open()) continue;
    const std::vector<uint8_t> empty = empty_record(*target);
    size_t reported = 0;
    // Record numbers start at 1. The limit counts reported differences, not records read, and
    // starts anew for each field.
    for (uint32_t n = 1; n <= file.count() && reported < kMaxReportsPerField; ++n) {
      const std::vector<uint8_t> record = file.read(n);
      auto it = images.find(n);
      // A record nothing posts into has no image and is expected to hold the field's empty value.
      const std::vector<uint8_t>& expected = it == images.end() ? empty : it->second;
      if (decimal_compare(field_decimal(*field, record),
                          field_decimal(*field, expected)) == 0) {
        continue;
      }
      auto shown = [&](const std::vector<uint8_t>& r) {
        std::string t = field_display_text(*target, *field, r, national);
        t.erase(0, t.find_first_not_of(' '));
        return t;
      };
      out.push_back("panel " + std::to_string(where.first) + " record " +
                    std::to_string(n) + " field " + std::to_string(where.second) +
                    ": holds " + shown(record) + ", what posts into it sums to " +
                    shown(expected));
      ++reported;
    }
  }
  return out;
}

}  // namespace zq
