/*
 * Cross-checks long-text pointers against the text file's objects in both directions. add_record
 * gathers, per pointer, a label for each field that names it, and problems compares that map with
 * the object list, so records have to be added before problems is called. records_missed turns off
 * only the search for unnamed objects.
 */
#include "tools/long_text_check.h"

#include "records/field_value.h"

namespace zq {

void LongTextCheck::add_record(const PanelDefinition& panel, uint32_t record,
                               std::span<const uint8_t> bytes) {
  panel.for_each_field([&](const FieldEntry& f) {
    if (!f.is_long_text()) return;
    const auto pointer = static_cast<uint32_t>(field_integer(f, bytes));
    if (pointer == 0) return;
    named_[pointer].push_back("panel " + std::to_string(panel.number()) + " record " +
                              std::to_string(record) + " field " +
                              std::to_string(f.number));
  });
}

std::vector<std::string> LongTextCheck::problems(
    const std::map<uint32_t, uint16_t>& objects) const {
  std::vector<std::string> out;
  for (const auto& [pointer, names] : named_) {
    const std::string text = "the long text at subblock " + std::to_string(pointer);
    if (!objects.count(pointer)) {
      // Each naming field gets its own line, and the continue below keeps a shared bad pointer
      // from being reported again as named twice.
      for (const std::string& name : names) {
        out.push_back(name + ": " + text + " is no object of the text file");
      }
      continue;
    }
    if (names.size() > 1) {
      // Two labels are joined as "A and B", three as "A, B and C".
      std::string all;
      for (size_t i = 0; i < names.size(); ++i) {
        all += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
      }
      out.push_back("text file: " + text + " is named by " + all);
    }
  }
  if (!every_record_read_) return out;
  for (const auto& [pointer, size] : objects) {
    if (!named_.count(pointer)) {
      out.push_back("text file: the object at subblock " + std::to_string(pointer) +
                    " (" + std::to_string(size) + " bytes) is named by no record");
    }
  }
  return out;
}

}  // namespace zq
