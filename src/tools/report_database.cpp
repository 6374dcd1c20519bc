/*
 * Opens a database's structure, text and index files, loads its tables and national settings, and
 * runs stored or in-memory reports over it. The constructor must finish without an error before
 * anything else is called. The two lookups turn user input into the panel and report numbers that
 * a run takes. Running by number loads the report and settles which records pass, then hands over
 * to the overload that gathers the shared record layer and calls run_report.
 */
#include "tools/report_database.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "panels/list_columns.h"
#include "platform/control.h"
#include "platform/dos_path.h"
#include "records/record_selection.h"
#include "reports/report_store.h"
#include "storage/structure_file.h"
#include "tools/database_files.h"

namespace zq {
namespace {

// Gives names one comparable form: "Sales  " becomes "SALES". For a string of blanks only,
// find_last_not_of returns npos, and npos + 1 wraps to 0, so everything is erased.
std::string folded(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  // toupper is undefined for negative values, so bytes above 127 go through unsigned char first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Accepts a string only if all of it is a number: "12" gives 12, while "12a", "" and a value too
// large for int give nullopt and are then treated as names.
std::optional<int> number_in(const std::string& s) {
  int n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

}  // namespace

ReportDatabase::ReportDatabase(Env& env, const std::string& structure_path,
                               const std::vector<uint8_t>& keywords,
                               StorageOptions options)
    : notices_(env),
      storage_(env, notices_, options),
      keywords_(KeywordList::parse(keywords)) {
  // After a failure the tables stay identity tables and directory_ stays empty; only error() is
  // meaningful.
  if (!open_files(structure_path)) return;
  const DatabaseTables tables = database_tables(storage_.structure_store());
  // Assigned in place, since collation_ was already built on these two members.
  collating_ = tables.collating;
  upper_case_ = tables.upper_case;
  conventions_.national.upper_case_table = tables.upper_case;
  conventions_.national.read_settings_object(tables.settings_object);
  conventions_.national.read_month_block(tables.month_block);
  conventions_.collating = tables.collating;
  directory_ = std::string(directory_part(structure_path));
  if (directory_.empty()) directory_ = ".";
}

bool ReportDatabase::open_files(const std::string& path) {
  FileTable& files = storage_.files();
  const struct {
    int number;
    std::string path;
    uint16_t record_length;
  } parts[] = {{kStructureFileNumber, path, 32},
               {kTextFileNumber, companion_path(path, "TXX"), 32},
               {kIndexFileNumber, companion_path(path, "IND"), 0}};
  // Stops at the first file that fails, so error_ names that one and later files are not tried.
  for (const auto& part : parts) {
    const Status s =
        files.open_by_name(part.number, part.path, part.record_length,
                           kModeSharedReadWrite, FileTable::Fallback::kNone);
    if (!s) {
      error_ = "cannot open " + part.path + " (DOS error " +
               std::to_string(s.dos_code()) + ")";
      return false;
    }
  }
  return true;
}

// Input that reads as a number is looked up by number only, so a panel titled "12" can't be found
// by its title. Among equal titles the first in numbers() wins.
int ReportDatabase::panel_named(const std::string& number_or_name) {
  if (const std::optional<int> n = number_in(number_or_name)) {
    return panels_.exists(*n) ? *n : 0;
  }
  for (int n : panels_.numbers()) {
    if (folded(panels_.title(n)) == folded(number_or_name)) return n;
  }
  return 0;
}

int ReportDatabase::report_named(const std::string& number_or_name, int panel) {
  ReportStore reports(storage_.structure_store());
  const int count = reports.count();
  if (const std::optional<int> n = number_in(number_or_name)) {
    // The range is tested before panel_of is asked; a valid number belonging to another panel also
    // gives 0.
    return *n >= 1 && *n <= count && reports.panel_of(*n) == panel ? *n : 0;
  }
  for (int n = 1; n <= count; ++n) {
    if (reports.panel_of(n) == panel &&
        folded(reports.name_of(n)) == folded(number_or_name)) {
      return n;
    }
  }
  return 0;
}

ReportRunResult ReportDatabase::run(int report, ReportSink& sink, ReportInput* input,
                                    const ReportRecordFilter& filter) {
  ReportStore reports(storage_.structure_store());
  const LoadedReport loaded = reports.load(report);
  const bool uses_selection =
      (loaded.definition.destination_flags() & ReportDefinition::kUseSelection) != 0;
  // A caller's filter replaces the stored selection. A report that uses a selection but has none
  // stored goes on with an empty filter, and the run then ends as failed.
  if (filter || !uses_selection || loaded.selection.empty()) {
    return run(loaded, sink, input, filter);
  }
  // The report's own saved selection; one that no longer suits its panel
  // is a damaged definition.
  const RecordSelection selection = RecordSelection::decode_or_abort(
      loaded.selection, "the selection of report " + std::to_string(report));
  const PanelDefinition panel = panels_.existing(loaded.definition.panel());
  // Checked before the first record is matched; an empty string means the selection fits the
  // panel.
  if (const std::string unfit = selection.unfit_for(panel); !unfit.empty()) {
    error_abort(RecordSelection::kDamagedSelectionError,
                "the selection of report " + std::to_string(report) + ": " + unfit);
  }
  // The lambda refers to the local selection and panel, which is sound because the run ends before
  // this function returns.
  return run(loaded, sink, input, [&](std::span<const uint8_t> record) {
    return selection.matches(panel, record, collation_);
  });
}

ReportRunResult ReportDatabase::run(const LoadedReport& loaded, ReportSink& sink,
                                    ReportInput* input,
                                    const ReportRecordFilter& filter) {
  // The list window a report shows is the one its panel's first field
  // opens.
  auto list_window_fields = [](const PanelDefinition& panel) {
    // Position 0, not field number 0. A panel without fields, or a first field without a list
    // layout, yields no list fields.
    const std::optional<FieldEntry> first = panel.field_at(0);
    if (!first) return std::vector<uint8_t>();
    const std::optional<ListLayout> layout = choose_list_layout(panel, *first, {});
    return layout ? layout->fields : std::vector<uint8_t>();
  };
  // Passing entry_ sends the run's assignments and deletions through the record layer, keeping
  // indexes and postings in step. A null input is allowed until the report asks a question, which
  // then fails the run.
  const ReportRunParts parts{
      storage_,          panels_,    open_,      collation_,
      calculations_,     evaluator_, compiler_,  conventions_.national,
      &entry_,           input,      directory_, 'u',
      list_window_fields};
  return run_report(parts, loaded, sink, filter);
}

}  // namespace zq
