// Record work: deleting the record on screen and the batch deletion
// (result 16 of a field visit).

#include <algorithm>

#include "panels/record_screen.h"
#include "platform/control.h"
#include "records/field_value.h"
#include "records/record_selection.h"

namespace zq {

void RecordScreen::delete_command() {
  PanelState& st = state();
  if (p_.read_only) {
    notice(kCannotChangeText);
    return;
  }
  if (p_.keyboard.last_scan() == kAltF5Scan) {
    delete_selected();
    return;
  }
  if (st.mode == RecordMode::kEntering) {
    settle_typed_texts(TypedTexts::kDiscarded);
    st.mode = RecordMode::kViewing;
    st.modified.reset();
    show_first_record();
    return;
  }
  if (!st.has_record || st.record == 0) return;
  if (!p_.dialogs.ask_yes_no(ListWindow::kDeleteRecordScreen)) return;
  p_.messages.message_text(kDeletingText);
  // Any edit is given up. The deletion finds the record by the key of the
  // image the user saw: its slot may hold another one by now.
  if (st.mode == RecordMode::kEditing) st.working = st.unedited;
  settle_typed_texts(TypedTexts::kDiscarded);
  st.mode = RecordMode::kViewing;
  st.modified.reset();
  delete_current();
  p_.windows.message_window_close();
}

EntryResult RecordScreen::delete_open_record() {
  // A locked database refuses without a message, as a wrong password does.
  if (!p_.access.may_change_data()) return EntryResult{EntryOutcome::kLockRefused};
  const EntryResult d = entry_.remove(top_open());
  select_current();
  if (d.outcome == EntryOutcome::kLockRefused)
    state().pending_message = kDeleteLockedText;
  if (d.stored()) show_after_delete(d.next);
  return d;
}

void RecordScreen::delete_current() {
  const EntryResult d = delete_open_record();
  if (d.outcome != EntryOutcome::kRecordGone) return;
  notice(kRecordGoneText);
  show_first_record();
}

void RecordScreen::show_after_delete(uint32_t next) {
  ReadLock view = reading();
  if (next != 0 && record_in_restriction(next)) {
    show_record(next);
    return;
  }
  show_record(0);
  show_end_record(true);
}

void RecordScreen::delete_selected() {
  PanelState& st = state();
  const int choice = p_.dialogs.ask_digit(kBatchDeletionScreen, 4);
  p_.windows.message_window_close();
  st.redraw = true;
  if (choice == 0) return;
  // Choices 2 and 3: the records that pass the saved selection of a
  // report the user chooses, or those that do not.
  std::optional<RecordSelection> selection;
  if (choice == 2 || choice == 3) {
    const std::vector<uint8_t> item =
        p_.report_selection ? p_.report_selection(panel().number()) : std::vector<uint8_t>();
    if (!item.empty()) {
      selection = RecordSelection::decode_or_abort(item, "the report's record selection");
    }
    if (!selection || selection->empty() || selection->panel() != panel().number()) {
      p_.messages.message_and_wait(kNoReportSelectionText);
      return;
    }
    if (const std::string unfit = selection->unfit_for(panel()); !unfit.empty()) {
      error_abort(RecordSelection::kDamagedSelectionError,
                  "the report's record selection: " + unfit);
    }
  } else if (choice != 1) {
    return;
  }
  if (!p_.dialogs.ask_yes_no(ListWindow::kDeleteRecordScreen)) return;
  const bool unpost = (panel().flags() & PanelDefinition::kHasPosting) &&
                      p_.dialogs.ask_yes_no(kUnpostDeletedScreen);
  st.mode = RecordMode::kViewing;
  st.modified.reset();
  RecordChanges::LockHold lock(changes_, [this] { return ask_lock_retry(); });
  if (!lock.held()) return;
  const PanelDefinition definition = panel();
  const bool outside = choice == 3;
  auto show_count = [&](int deleted) {
    if (selection) {
      p_.messages.message_text(outside ? kDeletingUnselectedText : kDeletingSelectedText);
      p_.screen.put_text(p_.messages.short_text_plain(kDeletedCountText) + " ");
    } else {
      p_.messages.message_text(kDeletedCountText);
    }
    p_.screen.put_text(std::to_string(deleted));
  };
  // In the order of the index a leading range keeps to (only the records
  // within it can meet the selection), else of the first index; an index
  // that leaves records out would miss them, so then from the last record
  // back, which moves none that is still to be visited.
  const std::optional<RecordSelection::IndexRange> range =
      selection && !outside ? selection->index_range(definition) : std::nullopt;
  std::optional<PanelIndex> first = definition.index(0);
  int walk_index = 0;
  if (range) {
    walk_index = range->index;
  } else if (first && first->condition_fields.empty() && first->root != 0) {
    walk_index = first->number;
  }
  delete_records(
      [&](std::span<const uint8_t> record) {
        return !selection || selection->passes(definition, record, p_.collation, outside);
      },
      walk_index, range ? &*range : nullptr, unpost, show_count);
  // Not held while the end is shown: the other stations may store again.
  lock.release();
  p_.windows.message_window_close();
  p_.messages.message_and_wait(kFinishedDeletingText);
  show_first_record();
}

int RecordScreen::delete_records(const std::function<bool(std::span<const uint8_t>)>& qualifies,
                                 int walk_index, const RecordSelection::IndexRange* range,
                                 bool unpost, const std::function<void(int)>& show_count) {
  PanelState& st = state();
  OpenPanel& o = top_open();
  const int shown_index = st.current_index;
  int deleted = 0;
  show_count(deleted);
  // Each record is its own all-or-nothing deletion, committed before the
  // next; Esc stops between two of them. Returns false to stop.
  auto remove = [&](uint32_t n, std::vector<uint8_t> record, uint32_t* next) {
    st.record = n;
    st.working = std::move(record);
    const EntryResult d = entry_.remove(o, unpost);
    if (!d.stored()) return false;
    ++deleted;
    show_count(deleted);
    if (next != nullptr) *next = d.next;
    return true;
  };
  if (walk_index == 0) {
    for (uint32_t n = o.file->count(); n >= 1; --n) {
      if (p_.keyboard.poll_cancel()) break;
      n = std::min(n, o.file->count());
      if (n == 0) break;
      std::vector<uint8_t> record = o.file->read(n);
      if (qualifies(record) && !remove(n, std::move(record), nullptr)) break;
    }
  } else {
    // The deletion finds the record after the deleted one in the order
    // of the walk.
    st.current_index = walk_index;
    const PanelDefinition& definition = o.definition;
    auto position = [&](std::span<const uint8_t> record) -> IndexResult {
      o.indexes->select(walk_index);
      KeyBuffer key;
      if (!o.indexes->key_of(walk_index, record, key)) return {};
      return o.indexes->engine().index_find(key);
    };
    IndexResult r;
    o.indexes->select(walk_index);
    if (range != nullptr) {
      // From the lower end of the range.
      std::vector<uint8_t> low = empty_record(definition);
      const FieldEntry field = *definition.field(range->condition->field);
      put_condition_value(field, low, range->condition->value);
      KeyBuffer key;
      const uint8_t fields[] = {static_cast<uint8_t>(field.number)};
      o.indexes->key_of_fields(fields, low, key, KeyForm::kSort);
      if (o.indexes->engine().root() != 0)
        r = o.indexes->engine().index_search(key, IndexEngine::kContinueIntoNextLeaf);
    } else {
      r = o.indexes->first();
    }
    for (;;) {
      if (p_.keyboard.poll_cancel()) break;
      if (!r.found || r.record == 0 || r.record > o.file->count()) break;
      std::vector<uint8_t> record = o.file->read(r.record);
      if (range != nullptr &&
          RecordSelection::against_range(*range->condition, definition, record, p_.collation) > 0)
        break;
      if (!qualifies(record)) {
        r = o.indexes->next();
        continue;
      }
      uint32_t next = 0;
      if (!remove(r.record, std::move(record), &next) || next == 0) break;
      r = position(o.file->read(next));
    }
  }
  st.current_index = shown_index;
  select_current();
  return deleted;
}

std::optional<uint32_t> RecordScreen::delete_listed_record() {
  if (!delete_open_record().stored()) return std::nullopt;
  return state().record;
}

bool RecordScreen::finish_interrupted_change() {
  if (p_.read_only) return true;
  if (changes_.change_left_behind()) {
    RecordChanges::LockHold lock(changes_, [this] { return ask_lock_retry(); });
  }
  int screen = 0;
  if (changes_.take_journal_refusal()) {
    screen = kJournalSetAsideScreen;
  } else if (!changes_.journal_status()) {
    // Told once, here: the stores go ahead without the journal.
    screen = kStoresUnguardedScreen;
  }
  if (screen == 0) return true;
  const int choice = p_.dialogs.ask_digit(screen, 2);
  p_.windows.message_window_close();
  return choice == 1;
}

}  // namespace zq
