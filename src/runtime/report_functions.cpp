// The report functions of groups 5 and 11, and the printer side of the
// character stream.

#include "calc/compiler.h"
#include "calc/keyword_list.h"
#include "console/system_file_source.h"
#include "runtime/program.h"

namespace zq {
namespace {

constexpr int kReportOptionsGroup = 5;
// The record screen's report key (Shift+F7, Alt+F7, Ctrl+PrtSc).
constexpr int kReportKeyFunction = 56;
constexpr int kListsGroup = 11;
constexpr int kMergeFormFunction = 14;
constexpr int kShowSelectionFunction = 15;
constexpr int kRunReportGroup = 12, kRunReportFunction = 44;
constexpr int kOpenAndRunFunction = 44;
// The question before the first report of a panel runs.
constexpr int kRunFirstReportScreen = 330;

}  // namespace

void Program::define_report_functions() {
  output_.set_printer(&printer_);
  auto arg = [](GroupCalls::Args args) {
    return args.empty() ? 0 : static_cast<int>(args[0]);
  };
  groups_.define(kReportOptionsGroup, kReportKeyFunction, [this](GroupCalls::Args) {
    return report_list_.work_on_reports(panels_.current_number());
  });
  groups_.define(kListsGroup, 2, [this](GroupCalls::Args) {
    report_list_.leave();
    return 0;
  });
  groups_.define(kListsGroup, 3, [this](GroupCalls::Args) {
    return report_list_.work_on_reports(panels_.current_number());
  });
  groups_.define(kListsGroup, 7, [this](GroupCalls::Args) {
    report_list_.reset_use_count();
    return 0;
  });
  groups_.define(kListsGroup, 10, [this](GroupCalls::Args) {
    report_list_.release_loaded();
    return 0;
  });
  groups_.define(kListsGroup, 11, [this](GroupCalls::Args) {
    return report_list_.choose(panels_.current_number());
  });
  groups_.define(kListsGroup, 12, [this, arg](GroupCalls::Args args) {
    report_list_.load(arg(args));
    return 0;
  });
  groups_.define(kListsGroup, 13, [this](GroupCalls::Args) {
    report_list_.save();
    return 0;
  });
  groups_.define(kListsGroup, kMergeFormFunction, [this](GroupCalls::Args) {
    report_list_.build_merge_form();
    return 0;
  });
  // The current record selection: the current report's, else the one
  // the record panels have for the panel worked in.
  groups_.define(kListsGroup, kShowSelectionFunction, [this](GroupCalls::Args) {
    const LoadedReport* report = report_list_.working();
    if (report != nullptr && !report->selection.empty()) {
      record_search_.show_conditions(RecordSelection::decode_or_abort(
          report->selection, "the report's record selection"));
    } else if (const RecordSelection* s =
                   record_search_.current(panels_.current_number())) {
      record_search_.show_conditions(*s);
    }
    return 0;
  });
  groups_.define(kListsGroup, 40, [this](GroupCalls::Args) {
    return report_list_.create_and_open(panels_.current_number());
  });
  groups_.define(kListsGroup, 41, [this, arg](GroupCalls::Args args) {
    report_list_.open(arg(args), panels_.current_number());
    return 0;
  });
  groups_.define(kListsGroup, 43, [this](GroupCalls::Args) {
    return report_list_.first_of_panel(panels_.current_number());
  });
  // The current report run with its options as they stand; 1 when the
  // run did its work.
  groups_.define(kRunReportGroup, kRunReportFunction, [this](GroupCalls::Args) {
    LoadedReport* report = report_list_.working();
    return report != nullptr && report_run_.run(*report) ? 1 : 0;
  });
  // Report n opened and run with its stored options: its options editor
  // first unless in a batch run (Esc there runs nothing).
  groups_.define(kListsGroup, kOpenAndRunFunction, [this, arg](GroupCalls::Args args) {
    return open_and_run_report(arg(args), panels_.current_number(),
                               state_.run_mode != kBatch);
  });
  // The first report of the panel worked in, asked for first unless the
  // start options ask for it.
  groups_.define(kListsGroup, 42, [this](GroupCalls::Args) {
    const int32_t first = report_list_.first_of_panel(panels_.current_number());
    if (first == 0) return 0;
    const bool ask = state_.switches.start_action != CommandLine::kReportStartAction;
    const bool run = !ask || dialogs_.ask_yes_no(kRunFirstReportScreen);
    if (ask) windows_.message_window_close();
    return run ? groups_.call(kOpenAndRunFunction, kListsGroup, {first}) : 0;
  });
}

int Program::open_and_run_report(int number, int panel, bool with_options) {
  if (number < 1 || number > ReportStore(storage_.structure_store()).count()) return 0;
  report_list_.open(number, panel);
  LoadedReport* report = report_list_.working();
  int ran = 0;
  if (report != nullptr) {
    // A printer without a port prints on port 1.
    ReportDefinition& d = report->definition;
    if (d.printer_port() == 0) d.set_printer_port(1);
    if (!with_options || report_options_.edit(*report) == ReportOptions::Ending::kRun) {
      try {
        ran = groups_.call(kRunReportFunction, kRunReportGroup);
      } catch (...) {
        report_list_.leave();
        throw;
      }
    }
  }
  report_list_.leave();
  return ran;
}

bool Program::calculation_compiles(std::span<const uint8_t> source) {
  const KeywordList keywords =
      KeywordList::parse(system_file_.screen(SystemFileContents::kKeywordScreen));
  const CompileResult compiled =
      CalcCompiler(keywords, calc_conventions_).compile(source);
  if (!compiled.ok()) calc_messages_.message_and_wait(compiled.error.text());
  return compiled.ok();
}

std::optional<FieldOptionsMenu::Written> Program::write_field_calculation(
    int panel, std::span<const uint8_t> source) {
  std::optional<std::vector<uint8_t>> written =
      report_list_.write_calculation(panel, source);
  if (!written) return std::nullopt;
  FieldOptionsMenu::Written w;
  if (!written->empty()) {
    // The editor gave it back only once it compiled.
    const KeywordList keywords =
        KeywordList::parse(system_file_.screen(SystemFileContents::kKeywordScreen));
    const CompileResult compiled =
        CalcCompiler(keywords, calc_conventions_).compile(*written);
    if (!compiled.ok()) return std::nullopt;
    w.code = compiled.code;
  }
  w.source = std::move(*written);
  return w;
}

std::vector<uint8_t> Program::chosen_report_selection(int panel) {
  // The report is loaded, not opened for editing (function 11); it stays
  // the current report no longer than the choice.
  const int before = report_list_.current();
  std::vector<uint8_t> selection;
  if (report_list_.choose(panel) != 0 && report_list_.working() != nullptr)
    selection = report_list_.working()->selection;
  // What is about to be deleted is shown before the user confirms it.
  if (!selection.empty() && report_host_.selection_panel(selection) == panel)
    groups_.call(kShowSelectionFunction, kListsGroup);
  if (before == 0) report_list_.open(0);
  return selection;
}

}  // namespace zq
