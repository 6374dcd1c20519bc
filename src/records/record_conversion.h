// How the records of a panel change when its field layout changes: the
// designer added or removed stored fields, resized a text field or gave a
// number other decimals. Fields are matched by number; a value moves to
// the field's new place and form, a new field starts empty, a removed
// field's bytes are dropped.

#ifndef ZQ_RECORDS_RECORD_CONVERSION_H_
#define ZQ_RECORDS_RECORD_CONVERSION_H_

#include <cstdint>
#include <span>
#include <vector>

#include "records/panel_definition.h"

namespace zq {

class RecordConversion {
 public:
  // REQUIRES: both definitions outlive the conversion.
  RecordConversion(const PanelDefinition& before, const PanelDefinition& after);

  int old_length() const { return before_.record_length(); }
  int new_length() const { return after_.record_length(); }
  // False when every record stays byte for byte as it is.
  bool changes_records() const;
  // The record of the new layout. A record shorter than the old length
  // reads as ending in empty values.
  std::vector<uint8_t> convert(std::span<const uint8_t> old_record) const;

 private:
  const PanelDefinition& before_;
  const PanelDefinition& after_;
};

// A number that changes whenever the record layout does (the stored
// fields' numbers, places, storage and decimals, and the record length):
// equal layouts have equal fingerprints.
uint32_t layout_fingerprint(const PanelDefinition& panel);

}  // namespace zq

#endif  // ZQ_RECORDS_RECORD_CONVERSION_H_
