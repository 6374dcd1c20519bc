// A database opened by a tool for record work: the structure, text and
// index files for shared reading and writing, the database's own national
// settings and tables, and the record layer wired as the program wires it
// (record entry with its checks, changes, postings, the journal).

#ifndef ZQ_TOOLS_RECORD_SESSION_H_
#define ZQ_TOOLS_RECORD_SESSION_H_

#include <functional>
#include <memory>
#include <string>

#include "calc/calc_services.h"
#include "calc/evaluator.h"
#include "exchange/transaction_apply.h"
#include "exchange/transaction_journal.h"
#include "records/field_calculations.h"
#include "records/open_panels.h"
#include "records/panel_store.h"
#include "records/posting.h"
#include "records/record_changes.h"
#include "records/record_entry.h"
#include "reports/report_run.h"
#include "storage/collation.h"
#include "storage/storage.h"
#include "values/national_settings.h"

namespace zq {

class RecordSession {
 public:
  // Opens the database of `structure_path`; opened() tells whether its
  // three files opened (`why` says which did not). A record operation a
  // stopped station left half done is undone.
  RecordSession(Env& env, const std::string& structure_path);
  RecordSession(const RecordSession&) = delete;
  RecordSession& operator=(const RecordSession&) = delete;

  bool opened() const { return opened_; }
  const std::string& why() const { return why_; }

  Storage& storage() { return storage_; }
  PanelStore& panels() { return panels_; }
  const NationalSettings& national() const { return national_; }
  const CalcConventions& conventions() const { return conventions_; }
  const Collation& collation() const { return *collation_; }
  OpenPanels& open() { return *open_; }
  RecordEntry& entry() { return *entry_; }
  // Asks again for a refused write lock, pausing between attempts, as
  // often as a station would; then gives up.
  std::function<bool()> lock_retry();
  ApplyTarget target() {
    return {env_, storage_, panels_, *open_, *changes_, *entry_, national_};
  }
  // What a report run over the session needs: its stores go through the
  // session's record entry; code 20 calculations are compiled with
  // `compiler`; include files come from the database's directory; no one
  // answers run-time input.
  ReportRunParts report_parts(const CalcCompiler& compiler);

 private:
  static constexpr bool kReadOnly = false;

  Env& env_;
  QuietNotices notices_;
  Storage storage_;
  bool opened_ = false;
  std::string why_;
  std::string directory_;
  PanelStore panels_{storage_};
  NationalSettings national_;
  CharacterTable collating_ = identity_table();
  CharacterTable upper_case_ = identity_table();
  std::unique_ptr<Collation> collation_;
  CalcConventions conventions_;
  QuietCalcMessages messages_;
  std::unique_ptr<CalcEvaluator> evaluator_;
  std::unique_ptr<FieldCalculations> calculations_;
  std::unique_ptr<OpenPanels> open_;
  std::unique_ptr<RecordChanges> changes_;
  std::unique_ptr<Posting> posting_;
  std::unique_ptr<RecordEntry> entry_;
  std::unique_ptr<TransactionJournal> journal_;
};

}  // namespace zq

#endif  // ZQ_TOOLS_RECORD_SESSION_H_
