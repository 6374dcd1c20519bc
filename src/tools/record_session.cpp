/*
 * Opens a database's structure, text and index files and builds on them the objects that edit,
 * post, import and report on its records. The constructor works in a fixed order: files, then
 * tables and national settings, then the objects, which are handed references to earlier ones. A
 * caller must ask opened() before using the database; on failure why() names the file.
 */
#include "tools/record_session.h"

#include "panels/list_columns.h"
#include "platform/dos_path.h"
#include "storage/database_locks.h"
#include "storage/structure_file.h"
#include "tools/database_files.h"

namespace zq {

RecordSession::RecordSession(Env& env, const std::string& structure_path)
    : env_(env), notices_(env), storage_(env, notices_, storage_options_from(env)) {
  FileTable& files = storage_.files();
  auto open = [&](int number, const std::string& path, uint16_t record_length) {
    if (files.open_by_name(number, path, record_length, kModeSharedReadWrite,
                           FileTable::Fallback::kNone)) {
      return true;
    }
    why_ = "cannot open " + path;
    return false;
  };
  // The chain stops at the first file that fails, so why_ names that one and later files are not
  // tried.
  opened_ = open(kStructureFileNumber, structure_path, 32) &&
            open(kTextFileNumber, companion_path(structure_path, "TXX"), 32) &&
            open(kIndexFileNumber, companion_path(structure_path, "IND"), 0);
  directory_ = std::string(directory_part(structure_path));
  if (directory_.empty()) directory_ = ".";
  if (opened_) {
    const DatabaseTables tables = database_tables(storage_.structure_store());
    collating_ = tables.collating;
    upper_case_ = tables.upper_case;
    national_ = database_national(tables);
  }
  conventions_.national = national_;
  conventions_.collating = collating_;
  collation_ = std::make_unique<Collation>(collating_, upper_case_);
  evaluator_ = std::make_unique<CalcEvaluator>(conventions_, messages_, env_);
  calculations_ = std::make_unique<FieldCalculations>(storage_, panels_, *evaluator_,
                                                      *collation_, national_);
  open_ = std::make_unique<OpenPanels>(storage_, panels_, *collation_, kReadOnly);
  // This sequence follows the references: changes needs the open panels and calculations, posting
  // needs changes, and entry needs posting. Moving one up would dereference a null pointer.
  changes_ = std::make_unique<RecordChanges>(
      RecordChanges::Parts{storage_, panels_, *open_, *calculations_, {}});
  posting_ = std::make_unique<Posting>(Posting::Parts{
      storage_, panels_, *open_, *changes_, *calculations_, *collation_, {}, {}});
  entry_ = std::make_unique<RecordEntry>(RecordEntry::Parts{env_,
                                                            storage_,
                                                            panels_,
                                                            *open_,
                                                            *collation_,
                                                            *calculations_,
                                                            *changes_,
                                                            *posting_,
                                                            {},
                                                            {}});
  journal_ = std::make_unique<TransactionJournal>(
      TransactionJournal::Parts{env_, storage_, panels_, national_, {}, {}});
  // The objects exist even when a file failed to open, but the repair below works on the files, so
  // it is skipped.
  if (!opened_) return;
  entry_->set_journal(journal_.get());
  // What a station stopped in the middle of a record operation left is put
  // right at once, as the program does when it opens a database.
  if (changes_->change_left_behind()) RecordChanges::LockHold settle(*changes_);
}

ReportRunParts RecordSession::report_parts(const CalcCompiler& compiler) {
  return {storage_,
          panels_,
          *open_,
          *collation_,
          *calculations_,
          *evaluator_,
          compiler,
          national_,
          entry_.get(),
          nullptr,
          directory_,
          'u',
          first_field_list_fields};
}

// The count lives in the returned function, so each call of lock_retry starts afresh. A limit of 3
// would give true, true, false: two pauses, and no pause before giving up. The function captures
// this and must not outlive the session.
std::function<bool()> RecordSession::lock_retry() {
  return [this, attempts = 0]() mutable {
    if (++attempts >= DatabaseLocks::kWriteLockAttempts) return false;
    env_.sleep_ms(DatabaseLocks::kRetryPauseUnits * StorageNotices::kDelayUnitMs);
    return true;
  };
}

}  // namespace zq
