/*
 * Runs a loaded report through zq::run_report and turns the result into what each caller needs.
 * Both run() and run_report() go through run_to_console(), which works on a copy of the report,
 * gathers the engine's parts, builds the record filter and only then opens the destinations. run()
 * shows a failure to the user or raises it, while run_report() hands the reason back in `why`.
 */
#include "runtime/program_report_run.h"

#include <algorithm>
#include <optional>

#include "calc/compiler.h"
#include "calc/keyword_list.h"
#include "console/commands.h"
#include "console/system_file_source.h"
#include "panels/list_columns.h"
#include "platform/control.h"
#include "reports/report_store.h"
#include "reports/saved_selection.h"

namespace zq {
namespace {

// Code 21: the prompt in the message window, the answer typed after it
// with the line editor. Esc or F1 gives up, which ends the run.
class ConsoleReportInput final : public ReportInput {
 public:
  ConsoleReportInput(Screen& screen, Windows& windows, Dialogs& dialogs)
      : screen_(screen), windows_(windows), dialogs_(dialogs) {}

  std::optional<std::string> ask(std::string_view prompt) override {
    windows_.message_window_open();
    screen_.put_text(prompt);
    const ScreenPosition at = screen_.get_position();
    // The field takes the columns from the end of the prompt to kLastColumn: a prompt ending ten
    // columns short gives ten characters. The lower bound of 1 keeps a prompt that reaches the
    // edge from giving an empty field, or a negative width that the cast would make huge.
    std::vector<uint8_t> field(
        static_cast<size_t>(std::max(1, Screen::kLastColumn - at.col)), ' ');
    Key ending;
    dialogs_.run_line_editor(field, at.row, at.col, LineEditOptions{}, nullptr,
                             &ending);
    // Closed before the ending key is judged, so that giving up and answering both leave the
    // window shut.
    windows_.message_window_close();
    if (ending.is(kCmdEscape) || ending.is(kCmdHelp)) return std::nullopt;
    // The field comes back padded with blanks, so "AB   " becomes "AB". A field left blank gives
    // an empty string, which is still an answer, unlike nullopt.
    size_t end = field.size();
    while (end > 0 && field[end - 1] == ' ') --end;
    return std::string(field.begin(), field.begin() + static_cast<long>(end));
  }

 private:
  Screen& screen_;
  Windows& windows_;
  Dialogs& dialogs_;
};

}  // namespace

std::vector<uint8_t> ProgramReportRun::selection_of(const LoadedReport& report) {
  // The flag decides first: without it even a selection stored in the report is ignored.
  if ((report.definition.destination_flags() & ReportDefinition::kUseSelection) == 0)
    return {};
  if (!report.selection.empty()) return report.selection;
  return p_.host.record_selection(report.definition.panel());
}

ReportRunResult ProgramReportRun::run_to_console(const LoadedReport& stored_report) {
  // The records are taken in an index the panel has: with none chosen, or
  // one since deleted, its first. The definition keeps what it says.
  LoadedReport report = stored_report;
  ReportDefinition& d = report.definition;
  const std::vector<int> indexes = p_.host.index_numbers(d.panel());
  // With indexes 2 and 5, an order of 3 becomes 2 and an order of 5 stays. A panel without indexes
  // keeps its order as it is, since front() needs an element.
  if (!indexes.empty() &&
      std::find(indexes.begin(), indexes.end(), d.order_index()) == indexes.end()) {
    d.set_order_index(indexes.front());
  }
  const KeywordList keywords =
      KeywordList::parse(p_.system_file.screen(SystemFileContents::kKeywordScreen));
  const CalcCompiler compiler(keywords, p_.conventions);
  // Handed to the engine by address below, so it has to live until the run returns.
  ConsoleReportInput input(p_.destinations.screen, p_.destinations.windows,
                           p_.destinations.dialogs);
  const std::string& directory = p_.state.session.data_directory;
  const ReportRunParts parts{p_.storage,
                             p_.panels,
                             p_.records.open_panels(),
                             p_.collation,
                             p_.calculations,
                             p_.evaluator,
                             compiler,
                             p_.conventions.national,
                             &p_.records.entry(),
                             &input,
                             directory.empty() ? std::string(".") : directory,
                             p_.second_letter,
                             first_field_list_fields,
                             &p_.output_table,
                             p_.state.switches.translate_output};

  // The saved selection, checked against the panel before anything is
  // opened.
  const ReportRecordFilter filter = saved_selection_filter(
      selection_of(report), p_.panels.existing(d.panel()), p_.collation);

  ReportRunSettings settings = ReportRunSettings::of(report, parts.database_directory);
  settings.shell_print_interface = p_.host.shell_print_interface();
  settings.interactive = !batch();
  ReportDestinations destinations(p_.destinations);
  // A refusal ends here as a failed result: the engine is not started and finish() is not called.
  if (!destinations.open(settings)) {
    ReportRunResult refused;
    refused.end = ReportRunResult::End::kFailed;
    return refused;
  }
  // The qualifier is needed: a plain run_report would find the member of that name, which takes
  // other arguments.
  ReportRunResult result = zq::run_report(parts, report, destinations, filter);
  // A stopped run gets the form feed too, as only kFailed is excluded. It has to go out before
  // finish() ends the destinations.
  if (result.end != ReportRunResult::End::kFailed && report.body.empty() &&
      report.definition.kind() < 3) {
    destinations.printer_form_feed();
  }
  destinations.finish(result.end == ReportRunResult::End::kFailed);
  return result;
}

bool ProgramReportRun::run(const LoadedReport& report) {
  const ReportRunResult result = run_to_console(report);
  // A run the user stopped counts as success here; run_report() below treats it as a failure.
  if (result.end != ReportRunResult::End::kFailed) return true;
  if (result.error != 0) error_abort(result.error, result.message);
  if (!result.message.empty()) show_failure(result.message);
  return false;
}

void ProgramReportRun::show_failure(const std::string& text) {
  if (batch()) {
    p_.destinations.output.type(text);
    p_.destinations.output.newline();
    return;
  }
  p_.destinations.windows.message_window_open();
  // Cut so that a long message stays within one row; a shorter one is taken whole.
  p_.destinations.screen.put_text(text.substr(0, Screen::kLastColumn - 4));
  p_.destinations.keyboard.wait_any_key();
  p_.destinations.windows.message_window_close();
}

bool ProgramReportRun::run_report(int panel, int number, std::string& why) {
  ReportStore reports(p_.storage.structure_store());
  // The range is tested first, so panel_of() is asked only about a number the store has.
  if (number < 1 || number > reports.count() || reports.panel_of(number) != panel) {
    why = "no report " + std::to_string(number) + " of panel " + std::to_string(panel);
    return false;
  }
  LoadedReport report = reports.load(number);
  ReportDefinition& d = report.definition;
  // Changes the loaded copy only; nothing here saves it back.
  if (d.printer_port() == 0) d.set_printer_port(1);
  const ReportRunResult result = run_to_console(report);
  if (result.end == ReportRunResult::End::kCompleted) return true;
  why = result.end == ReportRunResult::End::kStopped ? "the report run was stopped"
        : result.message.empty()                     ? "the report could not run"
                                                     : result.message;
  return false;
}

}  // namespace zq
