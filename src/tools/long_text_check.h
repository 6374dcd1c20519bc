// The long texts of a database against the objects of its text file: a
// record's long-text field names one object of the text file by its
// subblock number (0 = no text), and each object is the text of exactly
// one field of one record.

#ifndef ZQ_TOOLS_LONG_TEXT_CHECK_H_
#define ZQ_TOOLS_LONG_TEXT_CHECK_H_

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "records/panel_definition.h"

namespace zq {

class LongTextCheck {
 public:
  // Notes the texts the record's long-text fields name.
  void add_record(const PanelDefinition& panel, uint32_t record,
                  std::span<const uint8_t> bytes);
  // Some records could not be read: an object none of the records read
  // names may belong to one of the others.
  void records_missed() { every_record_read_ = false; }

  // The texts that name no object, the objects named twice, and (when
  // every record was read) the objects named by none. `objects` are the
  // objects of the text file (pointer and size).
  std::vector<std::string> problems(const std::map<uint32_t, uint16_t>& objects) const;

 private:
  // Pointer -> the fields that name it ("panel 1 record 2 field 8").
  std::map<uint32_t, std::vector<std::string>> named_;
  bool every_record_read_ = true;
};

}  // namespace zq

#endif  // ZQ_TOOLS_LONG_TEXT_CHECK_H_
