// Whether the entries of an undo journal fit the files they would be
// undone onto. A journal left beside a database is undone only when every
// entry fits: a damaged journal, or an old one beside data files restored
// from a backup, would otherwise write its slots and counts over records
// it knows nothing of (a count of 0 empties a panel, a huge count grows a
// data file to match).
//
// An operation changes each panel's count by at most one record per slot
// it saved (an append adds one past the last record, a deletion drops one
// it saved), and flushing a shared file only ever raises its change
// counter; so, for each panel named:
//   - the panel exists and its data file has the record length the
//     entries give;
//   - every entry gives the same count before the operation, and names a
//     slot once;
//   - a saved record lies in 1 .. count before; a slot past the last
//     record lies in count before + 1 .. count before + (such slots);
//   - the count now lies in count before - (saved records) .. count
//     before + (slots past the last);
//   - the data file's change counter is not below any entry's.
// And for the block images of the structure, text and index files: each
// names one of those files, open now with a change counter not below the
// image's; a file's images agree on its size before, lie within it, and
// save a block once.

#ifndef ZQ_RECORDS_JOURNAL_FIT_H_
#define ZQ_RECORDS_JOURNAL_FIT_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "records/undo_journal.h"

namespace zq {

// A panel's data file as it is now.
struct DataFileNow {
  uint16_t record_length = 0;
  uint32_t count = 0;
  uint32_t change_counter = 0;
};

// Why `slots` do not fit the files `file_of` describes (nothing for a
// panel the database does not have); empty when they fit.
std::string journal_misfit(
    const std::vector<SlotImage>& slots,
    const std::function<std::optional<DataFileNow>(int panel)>& file_of);

// Why `blocks` do not fit the files whose change counters `counter_of`
// gives (nothing for a file not open); empty when they fit.
std::string blocks_misfit(
    const std::vector<BlockImage>& blocks,
    const std::function<std::optional<uint32_t>(int file)>& counter_of);

}  // namespace zq

#endif  // ZQ_RECORDS_JOURNAL_FIT_H_
