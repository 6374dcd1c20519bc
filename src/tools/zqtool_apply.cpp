// zqtool apply DB.STR FILE [--log LOG] [--commit-every N]: applies a
// transaction file to a database, as the batch run of the program does:
// refused transactions go to the log (ZQ{LOG}.PRB in the current
// directory unless --log names another) and are listed with their reasons
// on the error output. Exit status 0 when every transaction was applied.

#include <charconv>

#include "exchange/transaction_apply.h"
#include "platform/dos_path.h"
#include "tools/record_session.h"
#include "tools/tool_commands.h"

namespace zq {

int zqtool_apply(ToolContext& context, std::span<const std::string> args) {
  std::vector<std::string> plain;
  ApplyOptions options;
  auto cwd = context.env.current_directory();
  options.log_path = join_path(cwd ? cwd.value() : std::string(), "ZQ{LOG}.PRB");
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--log" && i + 1 < args.size()) {
      options.log_path = args[++i];
    } else if (args[i] == "--commit-every" && i + 1 < args.size()) {
      const std::string& n = args[++i];
      if (std::from_chars(n.data(), n.data() + n.size(),
                          options.transactions_per_commit)
                  .ec != std::errc() ||
          options.transactions_per_commit < 0) {
        plain.clear();
        break;
      }
    } else {
      plain.push_back(args[i]);
    }
  }
  if (plain.size() != 2) {
    context.err << "usage: zqtool apply DB.STR FILE [--log LOG] [--commit-every N]\n";
    return 2;
  }
  std::vector<uint8_t> input;
  if (!read_whole_file(context.env, plain[1], input)) {
    context.err << "zqtool: cannot read " << plain[1] << "\n";
    return 1;
  }
  RecordSession session(context.env, plain[0]);
  if (!session.opened()) {
    context.err << "zqtool: " << session.why() << "\n";
    return 1;
  }
  options.lock_retry = session.lock_retry();
  ApplyTarget target = session.target();
  const ApplyResult result = apply_transactions(target, input, options);
  for (const Rejection& r : result.rejected) {
    context.err << "refused at byte " << r.position << " (" << r.header
                << "): " << r.reason << "\n";
  }
  if (!result.ended_why.empty())
    context.err << "zqtool: the run ended: " << result.ended_why << "\n";
  if (result.log_failed)
    context.err << "zqtool: cannot write the log " << options.log_path << "\n";
  context.out << "applied " << result.applied << ", refused " << result.rejected.size()
              << "\n";
  return result.all_applied() ? 0 : 1;
}

}  // namespace zq
