/*
 * Picks a command by its first argument from one table, runs it and turns a numbered error into a
 * message and an exit status. The same table feeds the help text, so a new entry becomes both
 * runnable and listed. Two helpers stand apart from the dispatch: one converts code page 437 text
 * to UTF-8, the other loads a file into memory.
 */
#include "tools/tool_commands.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "exchange/whole_file.h"
#include "platform/control.h"
#include "platform/cp437.h"
#include "tools/tool_errors.h"

namespace zq {

// The commands, each defined in zqtool_<name>.cpp.
int zqtool_print_system_file(ToolContext& context, std::span<const std::string> args);
int zqtool_create(ToolContext& context, std::span<const std::string> args);
int zqtool_describe(ToolContext& context, std::span<const std::string> args);
int zqtool_dump(ToolContext& context, std::span<const std::string> args);
int zqtool_check(ToolContext& context, std::span<const std::string> args);
int zqtool_calc(ToolContext& context, std::span<const std::string> args);
int zqtool_report(ToolContext& context, std::span<const std::string> args);
int zqtool_export(ToolContext& context, std::span<const std::string> args);
int zqtool_apply(ToolContext& context, std::span<const std::string> args);
int zqtool_journal(ToolContext& context, std::span<const std::string> args);
int zqtool_import(ToolContext& context, std::span<const std::string> args);

namespace {

// The order here is the order of the help text. The lookup takes the first exact match, so a
// second entry with the same name would be listed but could not run.
const ToolCommand kCommands[] = {
    {"create", "SCHEMA DB.STR", "create a database from a schema (docs/schema.md)", zqtool_create},
    {"describe", "DB.STR", "write the schema of a database", zqtool_describe},
    {"check", "DB.STR", "check the files, definitions and indexes of a database", zqtool_check},
    {"dump", "DB.STR PANEL", "print a panel's records through their pictures", zqtool_dump},
    {"export", "DB.STR PANEL|all --format csv|json|sqlite|transactions [-o FILE]",
     "write a panel's records for other programs", zqtool_export},
    {"apply", "DB.STR FILE [--log LOG] [--commit-every N]",
     "apply a transaction file; refused ones go to the log", zqtool_apply},
    {"import",
     "DB.STR PANEL FILE [--new-only|--update] [--format csv|merge] [--separators AB] "
     "[--index N] [--fields N,N,..] [--rejects FILE] [--commit-every N]",
     "import records from a delimited or merge file; rejected ones to FILE", zqtool_import},
    {"journal", "DB.STR FILE|--clear", "journal every record change into FILE, or no more",
     zqtool_journal},
    {"sysfile", "ZQ.SYS", "print a system file as source", zqtool_print_system_file},
    {"calc", "[OPTIONS] 'SOURCE'", "compile and evaluate a calculation (--help)", zqtool_calc},
    {"report", "DB.STR PANEL REPORT [-o FILE]", "run a report (panel and report by number or name)",
     zqtool_report},
};

void print_help(std::ostream& out) {
  out << "usage: zqtool COMMAND ARGUMENTS\n\ncommands:\n";
  for (const ToolCommand& c : kCommands) {
    out << "  " << c.name << " " << c.usage << "\n      " << c.summary << "\n";
  }
}

}  // namespace

// Help that was asked for is a success: it goes to the output stream with status 0. A call without
// arguments is bad usage: the same text goes to the error stream with status 2.
int run_zqtool(ToolContext& context, std::span<const std::string> args) {
  if (args.empty() || args[0] == "--help" || args[0] == "help") {
    print_help(args.empty() ? context.err : context.out);
    return args.empty() ? 2 : 0;
  }
  for (const ToolCommand& c : kCommands) {
    if (args[0] != c.name) continue;
    // A numbered error ends the command: the tool says which and why.
    try {
      // The command sees only what follows its name; args is not empty here, so subspan(1) is
      // valid. Exceptions other than ErrorAbort pass through to the caller.
      return c.run(context, args.subspan(1));
    } catch (const ErrorAbort& e) {
      context.err << "zqtool " << c.name << ": " << error_in_words(e) << "\n";
      return 1;
    }
  }
  context.err << "zqtool: unknown command \"" << args[0] << "\"\n";
  print_help(context.err);
  return 2;
}

std::string screen_text(const std::string& cp437) {
  std::string out;
  size_t from = 0;
  // The test is <= so that the text after the last line feed gets its own pass, even when empty.
  // For "a\nb" (size 3) the passes start at 0 and 2, and from = 4 ends the loop.
  while (from <= cp437.size()) {
    const size_t end = std::min(cp437.find('\n', from), cp437.size());
    const std::string_view line(cp437.data() + from, end - from);
    out += cp437_to_utf8(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(line.data()), line.size()));
    // The line feed is added here, unconverted. The last piece ends at size() and gets none, so
    // the output has as many line feeds as the input.
    if (end < cp437.size()) out += '\n';
    from = end + 1;
  }
  return out;
}

bool read_whole_file(Env& env, const std::string& path, std::vector<uint8_t>& out) {
  auto file = env.open_file(path, OpenOptions{});
  if (!file) return false;
  // This one-argument call is another overload, not recursion. out is assigned only after it
  // succeeds, so a failure leaves the caller's vector as it was.
  std::optional<std::vector<uint8_t>> bytes = read_whole_file(*file.value());
  if (!bytes) return false;
  out = std::move(*bytes);
  return true;
}

}  // namespace zq
