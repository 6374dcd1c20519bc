// Importing the records of a file (import_reader.h) into a panel through
// the record entry, with every check and posting a typed record gets:
//
//   mode 0  every record is stored as a new record
//   mode 1  a record whose key is in the chosen index already is skipped
//           (counted as found); the others are stored as new records
//   mode 2  a record whose key is found updates the stored record (the
//           imported fields copied into it and marked changed); the
//           others are stored as new records
//
// The columns of the file go to the fields of the field order list, or to
// the panel's fields in field-table order without one; a column for 255,
// a derived field, a link marker or a field the panel does not have is
// read and dropped. A record that cannot be stored (a value its field
// cannot take, a duplicate key, a failed check) is counted as rejected
// and its bytes are appended unchanged to the rejects file.
//
// Records are committed in groups (`records_per_commit`): each group is
// one record operation under one write lock, so a stop in the middle
// leaves every earlier group whole.

#ifndef ZQ_EXCHANGE_RECORD_IMPORT_H_
#define ZQ_EXCHANGE_RECORD_IMPORT_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "exchange/import_reader.h"
#include "exchange/transaction_apply.h"

namespace zq {

enum class ImportMode { kAddAll = 0, kNewKeysOnly = 1, kUpdate = 2 };

struct ImportCounts {
  int added = 0;     // stored as new records
  int rejected = 0;  // not stored
  int found = 0;     // found by their key (skipped in mode 1, updated in mode 2)
};

// Told the counts after each record; asked whether to stop (Esc, F1)
// before the next one.
class ImportProgress {
 public:
  virtual ~ImportProgress() = default;
  virtual void counts(const ImportCounts& counts) = 0;
  virtual bool stop_requested() = 0;
};

struct ImportOptions {
  static constexpr int kSkipColumn = 255;

  ImportFormat format;
  ImportMode mode = ImportMode::kAddAll;
  // The index whose key finds existing records (modes 1 and 2).
  int index = 1;
  // Field numbers in the order of the file's columns; empty: the panel's
  // fields in field-table order.
  std::vector<int> field_order;
  // Opened (created when missing) for appending at the first rejected
  // record; empty: rejected records are only counted.
  std::string rejects_path;
  // Records committed together; 0: the whole run at once.
  int records_per_commit = 1;
  // The write lock is refused: true to ask again (empty: give up).
  std::function<bool()> lock_retry;
  ImportProgress* progress = nullptr;
};

struct ImportRejection {
  uint64_t position = 0;  // of the record's first byte in the input
  std::string reason;
};

struct ImportResult {
  ImportCounts counts;
  std::vector<ImportRejection> rejected;
  // The run ended before the input did: no such panel or index, or the
  // write lock refused (`ended_why`), or the user (`stopped`).
  std::string ended_why;
  bool stopped = false;
  bool rejects_failed = false;  // the rejects file could not be written
};

ImportResult import_records(ApplyTarget& target, int panel,
                            std::span<const uint8_t> input,
                            const ImportOptions& options);

}  // namespace zq

#endif  // ZQ_EXCHANGE_RECORD_IMPORT_H_
