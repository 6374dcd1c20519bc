// The report run: the records of a report's panel, in the order of its
// index, written through its body (or field by field when it has none)
// to a report sink.
//
//   start    the body scanned (body_scan.h) and checked: every field it
//            names exists, every variable it reads is set by a code 20
//            or 21, every calculation compiles; then the first page and
//            the report header
//   records  for each record the saved selection lets through (when the
//            report uses it; its inverse with bit 5): conditions (19 drops it,
//            27 drops it and ends the run, 30 ends the run after it); a
//            changed break field writes the group footer and header; the
//            record section (in columns with code 14); the totals; after
//            it the sink is asked whether to stop
//   end      the last group footer, the report footer, the last page;
//            then the records that code 23 marked are deleted
//
// Deletions wait for the end of the run: deleting a record moves the
// data file's last record into its place, which would renumber records
// the run has still to write. A run stopped by the sink still writes its
// footers and makes its deletions; a run that fails deletes nothing. Each deletion, and
// each record that assignments (code 18) changed, is stored through the record entry as
// one all-or-nothing step with its postings and index entries.

#ifndef ZQ_REPORTS_REPORT_RUN_H_
#define ZQ_REPORTS_REPORT_RUN_H_

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "calc/compiler.h"
#include "calc/evaluator.h"
#include "records/field_calculations.h"
#include "records/open_panels.h"
#include "records/panel_store.h"
#include "records/record_entry.h"
#include "reports/report_input.h"
#include "reports/report_sink.h"
#include "reports/report_store.h"
#include "storage/collation.h"
#include "storage/storage.h"
#include "values/national_settings.h"

namespace zq {

// The report's saved record selection: true when a record of the panel
// satisfies it. The report's destination flags say whether it is used
// (bit 4) and whether the records taken are those outside it (bit 5).
using ReportRecordFilter = std::function<bool(std::span<const uint8_t> record)>;

struct ReportRunParts {
  Storage& storage;
  PanelStore& panels;
  OpenPanels& open;
  const Collation& collation;
  FieldCalculations& calculations;
  CalcEvaluator& evaluator;
  const CalcCompiler& compiler;
  const NationalSettings& national;
  // Stores assignments and deletions; nullptr refuses a report that
  // changes records.
  RecordEntry* entry = nullptr;
  // Run-time input; nullptr refuses a report that asks for some.
  ReportInput* input = nullptr;
  // Include files are taken from this directory only.
  std::string database_directory;
  // The edition's markup letter for the second attribute.
  char second_letter = 'u';
  // The fields of a panel's list window (the record panels know them),
  // for reports without a body that write those; empty refuses them.
  std::function<std::vector<uint8_t>(const PanelDefinition& panel)> list_window_fields;
  // The output character table the markup writers translate through
  // (nullptr: none), and whether option W translates the whole output.
  const std::array<uint8_t, 256>* output_table = nullptr;
  bool translate_output = false;
};

struct ReportRunResult {
  enum class End {
    kCompleted,  // the last record was written, or an ending condition held
    kStopped,    // the sink asked to stop
    kFailed,     // `message` says why; what was written stays written
  };
  End end = End::kCompleted;
  uint32_t records = 0;  // records written
  uint32_t deleted = 0;
  int error = 0;  // a numbered error (197) when the body cannot be run
  std::string message;
};

// Runs `report` (its definition, body and items loaded) to `sink`. A
// report that uses its saved selection needs `selection`, else the run is
// refused.
ReportRunResult run_report(const ReportRunParts& parts, const LoadedReport& report,
                           ReportSink& sink, const ReportRecordFilter& selection = {});

}  // namespace zq

#endif  // ZQ_REPORTS_REPORT_RUN_H_
