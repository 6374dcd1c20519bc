// zqtool apply DB.STR FILE [--log LOG] [--commit-every N]: applies a
// transaction file to a database, as the batch run of the program does:
// refused transactions go to the log (ZQ{LOG}.PRB in the current
// directory unless --log names another) and are listed with their reasons
// on the error output. Exit status 0 when every transaction was applied.
//
// A report transaction runs its report as zqtool report does without -o:
// the text, as the screen shows it, to standard output, whatever
// destinations the report names (no file is written, nothing printed).
// Its stores go through the same record layer as the transactions.

#include <charconv>
#include <sstream>

#include "calc/compiler.h"
#include "calc/keyword_list.h"
#include "exchange/transaction_apply.h"
#include "platform/dos_path.h"
#include "reports/report_store.h"
#include "reports/saved_selection.h"
#include "reports/stream_report_sink.h"
#include "storage/database_locks.h"
#include "tools/database_builder.h"
#include "tools/record_session.h"
#include "tools/tool_commands.h"

namespace zq {

namespace {

// Report transactions: the run's text to `out`.
class ToolReportRuns final : public ReportRunner {
 public:
  ToolReportRuns(ToolContext& context, RecordSession& session)
      : context_(context),
        session_(session),
        keywords_(KeywordList::parse(
            database_defaults(context.env, system_file_near(context.env)).keywords)),
        compiler_(keywords_, session.conventions()) {}

  bool run_report(int panel, int number, std::string& why) override {
    ReportStore reports(session_.storage().structure_store());
    if (number < 1 || number > reports.count() || reports.panel_of(number) != panel) {
      why =
          "no report " + std::to_string(number) + " of panel " + std::to_string(panel);
      return false;
    }
    const LoadedReport report = reports.load(number);
    const bool uses_selection =
        (report.definition.destination_flags() & ReportDefinition::kUseSelection) != 0;
    const ReportRecordFilter filter =
        uses_selection ? saved_selection_filter(
                             report.selection,
                             session_.panels().existing(report.definition.panel()),
                             session_.collation())
                       : ReportRecordFilter();
    std::ostringstream text;
    StreamReportSink sink(text, false);
    const ReportRunResult result =
        zq::run_report(session_.report_parts(compiler_), report, sink, filter);
    context_.out << screen_text(text.str());
    if (result.end == ReportRunResult::End::kCompleted) return true;
    why = result.message.empty() ? "the report run was stopped" : result.message;
    return false;
  }

 private:
  ToolContext& context_;
  RecordSession& session_;
  KeywordList keywords_;
  CalcCompiler compiler_;
};

}  // namespace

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
  ToolReportRuns reports(context, session);
  options.reports = &reports;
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
