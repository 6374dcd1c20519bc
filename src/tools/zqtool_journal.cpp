// zqtool journal DB.STR FILE | --clear: names FILE (in the database's
// directory, created empty) as the database's transaction journal, or
// ends the journal. From then on every record the program stores,
// changes or deletes is appended to it as a transaction.

#include "exchange/transaction_journal.h"
#include "tools/record_session.h"
#include "tools/tool_commands.h"

namespace zq {

int zqtool_journal(ToolContext& context, std::span<const std::string> args) {
  if (args.size() != 2) {
    context.err << "usage: zqtool journal DB.STR FILE|--clear\n";
    return 2;
  }
  RecordSession session(context.env, args[0]);
  if (!session.opened()) {
    context.err << "zqtool: " << session.why() << "\n";
    return 1;
  }
  constexpr const char* kLocked =
      "zqtool: another station is changing the definitions; try again later\n";
  if (args[1] == "--clear") {
    if (TransactionJournal::clear_journal_file(session.storage())) return 0;
    context.err << kLocked;
    return 1;
  }
  switch (TransactionJournal::set_journal_file(context.env, session.storage(), args[1])) {
    case JournalSetting::kSet:
      return 0;
    case JournalSetting::kStructureLocked:
      context.err << kLocked;
      return 1;
    case JournalSetting::kCannotCreate:
      break;
  }
  context.err << "zqtool: cannot make the journal " << args[1]
              << " (a file in the database's directory)\n";
  return 1;
}

}  // namespace zq
