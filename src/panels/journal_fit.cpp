/*
 * Decides whether a journal of saved record slots can belong to the data files as they stand now.
 * The slots are grouped by panel, the state of the panel's data file is fetched once for the
 * group, and the entries are checked one by one before the file's record count is. The first
 * misfit ends the work and comes back as a message; an empty string means that the journal fits.
 */
#include "panels/journal_fit.h"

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
  // `entries.slots` must not be empty. The caller ensures it, since it makes a group only to push
  // a slot into it.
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
    // With 10 records before and two appended, 11 and 12 pass and 13 fails. As duplicates are
    // refused above, the appended slots leave no gap.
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
  // With 10 records before, 3 saved and 2 appended, a count from 7 to 12 passes.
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
  // The groups point into `slots`, which therefore has to outlive them.
  for (const SlotImage& slot : slots) {
    PanelEntries& entries = by_panel[slot.panel];
    entries.slots.push_back(&slot);
    ++(slot.bytes ? entries.saved : entries.appended);
  }
  for (const auto& [panel, entries] : by_panel) {
    const std::optional<DataFileNow> now = file_of(panel);
    if (!now)
      return "panel " + std::to_string(panel) + ": the database has no such panel";
    if (std::string misfit = misfit_of_panel(panel, entries, *now); !misfit.empty())
      return misfit;
  }
  return {};
}

}  // namespace zq
