// A database opened to run its reports without a screen: its files open
// for shared reading and writing, its character tables and national
// settings read, and the record layer wired as the program wires it, so
// that a run's assignments and deletions are stored as the record screen
// stores them. For `zqtool report`, the tests of the run and its
// benchmark.

#ifndef ZQ_TOOLS_REPORT_DATABASE_H_
#define ZQ_TOOLS_REPORT_DATABASE_H_

#include <optional>
#include <string>
#include <vector>

#include "calc/compiler.h"
#include "calc/evaluator.h"
#include "calc/keyword_list.h"
#include "records/field_calculations.h"
#include "records/open_panels.h"
#include "records/panel_store.h"
#include "records/posting.h"
#include "records/record_changes.h"
#include "records/record_entry.h"
#include "reports/report_run.h"
#include "storage/storage.h"

namespace zq {

class ReportDatabase {
 public:
  // Opens DB.STR at `structure_path` with its text and index files;
  // `keywords` is the keyword list (as screen 242 stores it) that code 20
  // calculations are compiled with. error() tells when it failed.
  ReportDatabase(Env& env, const std::string& structure_path,
                 const std::vector<uint8_t>& keywords, StorageOptions options = {});
  ReportDatabase(const ReportDatabase&) = delete;
  ReportDatabase& operator=(const ReportDatabase&) = delete;

  const std::string& error() const { return error_; }

  // A panel or report named by its number or its name (case-insensitive,
  // trailing blanks ignored); 0 when there is none.
  int panel_named(const std::string& number_or_name);
  int report_named(const std::string& number_or_name, int panel);

  // Runs report n, with `filter` as its saved selection when given, else
  // with the selection stored with it. REQUIRES: error() is empty.
  ReportRunResult run(int report, ReportSink& sink, ReportInput* input = nullptr,
                      const ReportRecordFilter& filter = {});

  // Runs a report held in memory (one not stored, in tests).
  ReportRunResult run(const LoadedReport& report, ReportSink& sink,
                      ReportInput* input = nullptr,
                      const ReportRecordFilter& filter = {});

  Storage& storage() { return storage_; }
  PanelStore& panels() { return panels_; }
  OpenPanels& open() { return open_; }
  const NationalSettings& national() const { return conventions_.national; }

 private:
  Env& env() { return storage_.files().env(); }
  bool open_files(const std::string& structure_path);

  QuietNotices notices_;
  Storage storage_;
  std::string error_;
  std::string directory_;
  // Filled from the database once it is open; the parts below keep them
  // by reference.
  CharacterTable collating_ = identity_table();
  CharacterTable upper_case_ = identity_table();
  CalcConventions conventions_;
  const bool read_only_ = false;
  PanelStore panels_{storage_};
  Collation collation_{collating_, upper_case_};
  KeywordList keywords_;
  CalcCompiler compiler_{keywords_, conventions_};
  QuietCalcMessages messages_;
  CalcEvaluator evaluator_{conventions_, messages_, env()};
  OpenPanels open_{storage_, panels_, collation_, read_only_};
  FieldCalculations calculations_{storage_, panels_, evaluator_, collation_,
                                  conventions_.national};
  RecordChanges changes_{{storage_, panels_, open_, calculations_, {}}};
  Posting posting_{
      {storage_, panels_, open_, changes_, calculations_, collation_, {}, {}}};
  RecordEntry entry_{{env(),
                      storage_,
                      panels_,
                      open_,
                      collation_,
                      calculations_,
                      changes_,
                      posting_,
                      {},
                      {}}};
};

}  // namespace zq

#endif  // ZQ_TOOLS_REPORT_DATABASE_H_
