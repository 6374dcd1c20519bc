// The report run inside the program: a report of the open database run
// through the report engine (reports/report_run.h) to the console's
// destinations (the screen viewer, the report file, the printer).
//
// The run stores through the record screen's record entry, so that a
// report's assignments and deletions post, enter the undo journal and
// the transaction journal as typed changes do. Code 21 asks on the
// console with the line editor. A report that uses its saved selection
// takes the one stored with it, else the record panels' current one for
// its panel.
//
// A run the body cannot make (error 197, a damaged selection) ends on
// the numbered error, through the error path; any other failure (a field
// the body names is gone, a calculation that does not compile) is shown
// as a message and the program goes on.
//
// Report transactions of a batch run come here as ReportRunner: the
// report runs with its stored options, a printer without a port on
// port 1, and what failed is told to the batch log instead of the screen.

#ifndef ZQ_RUNTIME_PROGRAM_REPORT_RUN_H_
#define ZQ_RUNTIME_PROGRAM_REPORT_RUN_H_

#include <array>
#include <string>

#include "calc/evaluator.h"
#include "console/dialogs.h"
#include "console/system_file.h"
#include "exchange/transaction_apply.h"
#include "panels/record_screen.h"
#include "records/field_calculations.h"
#include "records/panel_store.h"
#include "reports/report_destinations.h"
#include "reports/report_host.h"
#include "reports/report_options.h"
#include "reports/report_run.h"
#include "runtime/run_state.h"
#include "storage/collation.h"
#include "storage/storage.h"

namespace zq {

class ProgramReportRun final : public ReportRunner {
 public:
  struct Parts {
    Storage& storage;
    PanelStore& panels;
    RecordScreen& records;
    const Collation& collation;
    FieldCalculations& calculations;
    CalcEvaluator& evaluator;
    const CalcConventions& conventions;
    SystemFile& system_file;
    ReportHost& host;
    ReportOptions& options;
    const RunState& state;
    ReportDestinations::Parts destinations;
    char second_letter;
    // The output character table the markup writers translate through.
    const std::array<uint8_t, 256>& output_table;
  };

  explicit ProgramReportRun(const Parts& parts) : p_(parts) {}

  // Runs `report` as it stands. False when it could not start or failed
  // (the user has seen why). A numbered failure is raised as ErrorAbort.
  bool run(const LoadedReport& report);

  // ReportRunner: report n of panel `panel`, stored options, no editor.
  bool run_report(int panel, int report, std::string& why) override;

 private:
  bool batch() const { return p_.state.run_mode == kBatch; }
  // The run itself, the destinations opened and finished around it.
  ReportRunResult run_to_console(const LoadedReport& report);
  // The selection a report that uses one runs with; empty: none.
  std::vector<uint8_t> selection_of(const LoadedReport& report);
  void show_failure(const std::string& text);

  Parts p_;
};

}  // namespace zq

#endif  // ZQ_RUNTIME_PROGRAM_REPORT_RUN_H_
