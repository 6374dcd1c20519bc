// Record work: deleting the record on screen and the batch deletion
// (result 16 of a field visit).

#include <algorithm>

#include "panels/record_screen.h"
#include "records/field_value.h"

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
  const int choice = p_.dialogs.ask_digit(kBatchDeletionScreen, 2);
  p_.windows.message_window_close();
  st.redraw = true;
  if (choice != 1) return;
  if (!p_.dialogs.ask_yes_no(ListWindow::kDeleteRecordScreen)) return;
  const bool unpost = (panel().flags() & PanelDefinition::kHasPosting) &&
                      p_.dialogs.ask_yes_no(kUnpostDeletedScreen);
  st.mode = RecordMode::kViewing;
  st.modified.reset();
  RecordChanges::LockHold lock(changes_, [this] { return ask_lock_retry(); });
  if (!lock.held()) return;
  OpenPanel& o = top_open();
  // In the order of the first index; without an index from the last
  // record back, which moves none.
  std::optional<PanelIndex> first = panel().index(0);
  int deleted = 0;
  auto show_count = [&] {
    p_.messages.message_text(kDeletedCountText);
    p_.screen.put_text(std::to_string(deleted));
  };
  show_count();
  for (;;) {
    if (p_.keyboard.poll_cancel()) break;
    uint32_t n = 0;
    if (first && o.indexes->select(first->number)) {
      const IndexResult r = o.indexes->first();
      if (r.found && r.record >= 1 && r.record <= o.file->count()) n = r.record;
    } else {
      n = o.file->count();
    }
    o.indexes->select(st.current_index);
    if (n == 0) break;
    st.record = n;
    st.working = o.file->read(n);
    // Each record is its own all-or-nothing deletion, committed before
    // the next; Esc stops between two of them.
    const EntryResult d = entry_.remove(o, unpost);
    select_current();
    if (!d.stored()) break;
    ++deleted;
    show_count();
  }
  // Not held while the end is shown: the other stations may store again.
  lock.release();
  p_.windows.message_window_close();
  p_.messages.message_and_wait(kFinishedDeletingText);
  show_first_record();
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
