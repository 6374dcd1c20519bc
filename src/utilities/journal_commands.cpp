/*
 * Sets or clears the name of the transaction journal after a confirmation; TransactionJournal does
 * the storing, and its result decides whether a beep and a notice follow.
 */
#include "utilities/journal_commands.h"

#include "exchange/transaction_journal.h"

namespace zq {

void JournalCommands::set_journal() {
  const std::optional<ChosenFile> file =
      p_.prompt.ask_for_writing(TransactionJournal::journal_name(p_.storage));
  if (!file || !p_.dialogs.ask_yes_no(kConfirmSetScreen)) return;
  // The name is passed on as typed, not as the resolved path.
  switch (TransactionJournal::set_journal_file(p_.env, p_.storage, file->name)) {
    case JournalSetting::kSet:
      return;
    case JournalSetting::kCannotCreate:
      p_.keyboard.error_signal();
      p_.prompt.tell_with_name(kCannotCreateText, file->name);
      return;
    case JournalSetting::kStructureLocked:
      p_.keyboard.error_signal();
      p_.messages.message_and_wait(kStructureLockedText);
      return;
  }
}

void JournalCommands::clear_journal() {
  // With no journal named there is nothing to clear: a beep and no question.
  if (TransactionJournal::journal_name(p_.storage).empty()) {
    p_.keyboard.error_signal();
    return;
  }
  if (p_.dialogs.ask_yes_no(kConfirmClearScreen) &&
      !TransactionJournal::clear_journal_file(p_.storage)) {
    p_.keyboard.error_signal();
    p_.messages.message_and_wait(kStructureLockedText);
  }
}

}  // namespace zq
