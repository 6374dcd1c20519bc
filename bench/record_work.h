// The record layer over a database the benchmarks made: its structure and
// index files open, and every part record entry needs, wired as the
// program wires them.
#ifndef ZQ_BENCH_RECORD_WORK_H_
#define ZQ_BENCH_RECORD_WORK_H_

#include <string>

#include "calc/calc_services.h"
#include "calc/evaluator.h"
#include "records/field_calculations.h"
#include "records/open_panels.h"
#include "records/panel_store.h"
#include "records/posting.h"
#include "records/record_changes.h"
#include "records/record_entry.h"
#include "storage/storage.h"
#include "values/national_settings.h"

namespace zq::bench {

// Constructs the parts of record entry as members of one object, then opens the two files in the
// constructor body, once all the parts exist. A caller checks opened(), pushes a definition from
// panels() onto open(), and stores the resulting panel through entry(), or through changes() while
// holding its lock. The accessors return references into this object, so it must outlive their
// use.
class RecordWork {
 public:
  // `directory` holds DB.STR and DB.IND. Whether both opened: opened().
  RecordWork(Env& env, const std::string& directory, StorageOptions options = {})
      : notices_(env), storage_(env, notices_, options) {
    FileTable& files = storage_.files();
    // The index file is tried only if the structure file opened; a failure of either leaves
    // opened_ false.
    opened_ = files.open_by_name(kStructureFileNumber, directory + "/DB.STR", 32,
                                 kModeSharedReadWrite, FileTable::Fallback::kNone) &&
              files.open_by_name(kIndexFileNumber, directory + "/DB.IND", 0,
                                 kModeSharedReadWrite, FileTable::Fallback::kNone);
  }

  bool opened() const { return opened_; }
  PanelStore& panels() { return panels_; }
  OpenPanels& open() { return open_; }
  RecordChanges& changes() { return changes_; }
  RecordEntry& entry() { return entry_; }

 private:
  static constexpr bool kReadOnly = false;

  // Goes through storage_, so only initialisers of members declared below it may call this, as
  // evaluator_ and entry_ do.
  Env& env() { return storage_.files().env(); }

  // Members are initialised in declaration order and each uses only those above it; moving one
  // above its dependencies would pass on an object not yet constructed.
  QuietNotices notices_;
  Storage storage_;
  bool opened_ = false;
  PanelStore panels_{storage_};
  CharacterTable table_ = identity_table();
  Collation collation_{table_, table_};
  OpenPanels open_{storage_, panels_, collation_, kReadOnly};
  CalcConventions conventions_;
  QuietCalcMessages messages_;
  CalcEvaluator evaluator_{conventions_, messages_, env()};
  NationalSettings national_;
  FieldCalculations calculations_{storage_, panels_, evaluator_, collation_, national_};
  RecordChanges changes_{{storage_, panels_, open_, calculations_, {}}};
  Posting posting_{{storage_, panels_, open_, changes_, calculations_, collation_, {}, {}}};
  RecordEntry entry_{{env(), storage_, panels_, open_, collation_, calculations_, changes_,
                      posting_, {}, {}}};
};

}  // namespace zq::bench

#endif  // ZQ_BENCH_RECORD_WORK_H_
