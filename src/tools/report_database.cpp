#include "tools/report_database.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "panels/list_columns.h"
#include "platform/control.h"
#include "platform/dos_path.h"
#include "reports/saved_selection.h"
#include "reports/report_store.h"
#include "storage/structure_file.h"
#include "tools/database_files.h"

namespace zq {
namespace {

std::string folded(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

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
  if (!open_files(structure_path)) return;
  const DatabaseTables tables = database_tables(storage_.structure_store());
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
  if (filter || !uses_selection || loaded.selection.empty()) {
    return run(loaded, sink, input, filter);
  }
  // The report's own saved selection.
  return run(loaded, sink, input,
             saved_selection_filter(loaded.selection,
                                    panels_.existing(loaded.definition.panel()),
                                    collation_));
}

ReportRunResult ReportDatabase::run(const LoadedReport& loaded, ReportSink& sink,
                                    ReportInput* input,
                                    const ReportRecordFilter& filter) {
  const ReportRunParts parts{
      storage_,          panels_,    open_,      collation_,
      calculations_,     evaluator_, compiler_,  conventions_.national,
      &entry_,           input,      directory_, 'u',
      first_field_list_fields};
  return run_report(parts, loaded, sink, filter);
}

}  // namespace zq
