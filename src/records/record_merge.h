// Merging an edited record with the record as it is stored now, and the
// exact set of fields an update changes.
//
// While one station edits a record, another may store changes to it. The
// edit keeps three images: the stored record (as it is in the data file
// now), the unedited copy (as it was when editing began) and the working
// copy (what the user typed). A field whose stored value differs from the
// unedited copy was changed by the other station; it keeps the stored
// value, whatever was typed into it, so that the first station to store
// a field wins and changes to different fields are all kept.

#ifndef ZQ_RECORDS_RECORD_MERGE_H_
#define ZQ_RECORDS_RECORD_MERGE_H_

#include <bitset>
#include <cstdint>
#include <span>
#include <vector>

#include "records/panel_definition.h"

namespace zq {

using FieldSet = std::bitset<256>;

// Brings the stored fields changed meanwhile into both copies;
// automatically numbered fields always take the stored value. With
// `refuse_conflicts`, a field that the working copy changes as well
// makes the merge fail (false) and leaves both copies as they were.
bool merge_stored_record(const PanelDefinition& panel, std::span<const uint8_t> stored,
                         std::vector<uint8_t>& unedited, std::vector<uint8_t>& working,
                         bool refuse_conflicts = false);

// The fields an update changes: every derived field; every stored field
// whose bytes differ between the copies, except automatically numbered
// fields, which are put back to their unedited value instead.
FieldSet changed_fields(const PanelDefinition& panel, std::span<const uint8_t> unedited,
                        std::vector<uint8_t>& working);

}  // namespace zq

#endif  // ZQ_RECORDS_RECORD_MERGE_H_
