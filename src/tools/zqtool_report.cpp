// zqtool report DB.STR PANEL REPORT [-o FILE]: runs a report without a
// screen, for scripts and tests.
//
// PANEL and REPORT are numbers or names (a panel's title, a report's
// name; case does not count). The run is the program's own: records are
// taken in the report's order, and assignments and deletions of the body
// are stored. Without -o the text goes to standard output as the screen
// shows it (in UTF-8, pages separated by a line of hyphens); with -o it
// is written to FILE as a report file holds it (code page 437, carriage
// return and line feed, form feeds). A report that asks for input while
// it runs is refused: no one can answer. The calculations of the body are
// compiled with the keyword list of the system file beside the tools.
//
// Exit status: 0 when the run completed, 1 when it could not run (the
// reason on standard error), 2 for bad usage.

#include <sstream>

#include "platform/cp437.h"
#include "reports/stream_report_sink.h"
#include "tools/database_builder.h"
#include "tools/report_database.h"
#include "tools/tool_commands.h"

namespace zq {
namespace {

constexpr char kUsage[] = "usage: zqtool report DB.STR PANEL REPORT [-o FILE]\n";

// Code page 437 as UTF-8, line by line.
std::string screen_text(const std::string& cp437) {
  std::string out;
  size_t from = 0;
  while (from <= cp437.size()) {
    const size_t end = std::min(cp437.find('\n', from), cp437.size());
    const std::string_view line(cp437.data() + from, end - from);
    out += cp437_to_utf8(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(line.data()), line.size()));
    if (end < cp437.size()) out += '\n';
    from = end + 1;
  }
  return out;
}

bool write_whole_file(Env& env, const std::string& path, const std::string& bytes) {
  OpenOptions o;
  o.access = Access::kReadWrite;
  o.disposition = Disposition::kCreateAlways;
  auto file = env.open_file(path, o);
  if (!file) return false;
  return static_cast<bool>(
      (*file)->write({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}));
}

}  // namespace

int zqtool_report(ToolContext& context, std::span<const std::string> args) {
  std::vector<std::string> positional;
  std::string output;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) {
      output = args[++i];
    } else if (args[i].starts_with("-")) {
      context.err << kUsage;
      return 2;
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 3) {
    context.err << kUsage;
    return 2;
  }
  const std::string& path = positional[0];
  if (!context.env.file_exists(path)) {
    context.err << "zqtool: " << path << " does not exist\n";
    return 1;
  }
  ReportDatabase db(
      context.env, path,
      database_defaults(context.env, system_file_near(context.env)).keywords);
  if (!db.error().empty()) {
    context.err << "zqtool: " << db.error() << "\n";
    return 1;
  }
  const int panel = db.panel_named(positional[1]);
  if (panel == 0) {
    context.err << "zqtool: " << path << " has no panel \"" << positional[1] << "\"\n";
    return 1;
  }
  const int report = db.report_named(positional[2], panel);
  if (report == 0) {
    context.err << "zqtool: panel " << panel << " has no report \"" << positional[2]
                << "\"\n";
    return 1;
  }
  std::ostringstream text;
  BreakFlag& stop = context.env.break_flag();
  StreamReportSink sink(text, !output.empty(), [&stop] { return stop.is_raised(); });
  const ReportRunResult result = db.run(report, sink);
  if (output.empty()) {
    context.out << screen_text(text.str());
  } else if (!write_whole_file(context.env, output, text.str())) {
    context.err << "zqtool: cannot write " << output << "\n";
    return 1;
  }
  switch (result.end) {
    case ReportRunResult::End::kCompleted:
      return 0;
    case ReportRunResult::End::kStopped:
      context.err << "zqtool: the report was stopped after " << result.records
                  << " records\n";
      return 1;
    case ReportRunResult::End::kFailed:
      context.err << "zqtool: "
                  << (result.error != 0 ? "error " + std::to_string(result.error) + ": "
                                        : "")
                  << result.message << "\n";
      return 1;
  }
  return 1;
}

}  // namespace zq
