/*
 * Compares the saved images of an undo journal with the files as they are now and returns the
 * first misfit as a sentence, or an empty string. Slots are first grouped by panel, because the
 * limits on record numbers and counts depend on how many slots of each kind a panel has; blocks
 * are checked in one pass against the first image of their file. Nothing is written here, and the
 * state of the files comes solely from the two callbacks.
 */
#include "records/journal_fit.h"

#include <map>
#include <set>

namespace zq {
namespace {

struct PanelEntries {
  std::vector<const SlotImage*> slots;
  uint32_t saved = 0;     // slots that held a record
  uint32_t appended = 0;  // slots past the last record
};

std::string misfit_of_panel(int panel, const PanelEntries& entries,
                            const DataFileNow& now) {
  const std::string where = "panel " + std::to_string(panel) + ": ";
  // The first entry sets the count the others must repeat. There is always one, since
  // journal_misfit creates a group only to add a slot to it.
  const uint32_t before = entries.slots.front()->count_before;
  std::set<uint32_t> named;
  for (const SlotImage* slot : entries.slots) {
    const std::string record = "record " + std::to_string(slot->record);
    if (slot->record_length != now.record_length) {
      return where + "the journal's records are " +
             std::to_string(slot->record_length) + " bytes long, the data file's " +
             std::to_string(now.record_length);
    }
    if (slot->count_before != before)
      return where + "the entries disagree on the count before";
    if (!named.insert(slot->record).second) return where + record + " is saved twice";
    // With a count before of 10 and two appended slots, records 11 and 12 fit and 13 does not; a
    // saved record must lie in 1 to 10. The subtraction cannot wrap, as it is reached only when
    // the record is above the count.
    const bool fits = slot->bytes ? slot->record >= 1 && slot->record <= before
                                  : slot->record > before &&
                                        slot->record - before <= entries.appended;
    if (!fits) {
      return where + record + (slot->bytes ? " was saved" : " was appended") +
             " with a count before of " + std::to_string(before);
    }
    if (now.change_counter < slot->change_counter) {
      return where + "the data file is older than the journal (change counter " +
             std::to_string(now.change_counter) + ", the journal's " +
             std::to_string(slot->change_counter) + ")";
    }
  }
  // With 10 records before, 3 saved and 2 appended, the count now may be 7 to 12. The upper limit
  // is summed in 64 bits so that a huge count from the journal cannot wrap round to a small one.
  const uint64_t lowest = before >= entries.saved ? before - entries.saved : 0;
  const uint64_t highest = uint64_t{before} + entries.appended;
  if (now.count < lowest || now.count > highest) {
    return where + "the data file holds " + std::to_string(now.count) +
           " records, the journal expects " + std::to_string(lowest) +
           (lowest == highest ? "" : " to " + std::to_string(highest));
  }
  return {};
}

}  // namespace

std::string journal_misfit(
    const std::vector<SlotImage>& slots,
    const std::function<std::optional<DataFileNow>(int panel)>& file_of) {
  std::map<int, PanelEntries> by_panel;
  for (const SlotImage& slot : slots) {
    PanelEntries& entries = by_panel[slot.panel];
    // Points into the caller's vector, which must stay unchanged until the check is done.
    entries.slots.push_back(&slot);
    ++(slot.bytes ? entries.saved : entries.appended);
  }
  // Runs after the grouping, as misfit_of_panel needs the full number of appended slots. Panels
  // come in ascending order, so the lowest one that misfits is reported.
  for (const auto& [panel, entries] : by_panel) {
    const std::optional<DataFileNow> now = file_of(panel);
    if (!now)
      return "panel " + std::to_string(panel) + ": the database has no such panel";
    if (std::string misfit = misfit_of_panel(panel, entries, *now); !misfit.empty())
      return misfit;
  }
  return {};
}

std::string blocks_misfit(
    const std::vector<BlockImage>& blocks,
    const std::function<std::optional<uint32_t>(int file)>& counter_of) {
  std::map<int, const BlockImage*> first_of;
  std::set<std::pair<int, uint32_t>> saved;
  for (const BlockImage& b : blocks) {
    const std::string where =
        "file " + std::to_string(b.file) + " block " + std::to_string(b.block);
    if (b.file < 5 || b.file > 7)
      return "a block of file " + std::to_string(b.file) + " is saved";
    const std::optional<uint32_t> counter = counter_of(b.file);
    if (!counter) return where + ": the file is not open";
    // try_emplace keeps the entry already there, so each image is compared with the first one of
    // its file, and that first one with itself.
    const BlockImage& first = *first_of.try_emplace(b.file, &b).first->second;
    if (b.size_before != first.size_before ||
        b.change_counter != first.change_counter) {
      return where + ": the images disagree on the file before";
    }
    // In a file of 600 bytes, block 1 starts at 512 and may hold at most 88 bytes. The 64-bit
    // product keeps a large block number from wrapping to a small offset.
    if (uint64_t{b.block} * 512 + b.bytes.size() > b.size_before) {
      return where + " lies past the file's size before, " +
             std::to_string(b.size_before);
    }
    // The key includes the file, so the same block number in two files is no duplicate.
    if (!saved.insert({b.file, b.block}).second) return where + " is saved twice";
    if (*counter < b.change_counter) {
      return "file " + std::to_string(b.file) +
             " is older than the journal (change counter " + std::to_string(*counter) +
             ", the journal's " + std::to_string(b.change_counter) + ")";
    }
  }
  return {};
}

}  // namespace zq
