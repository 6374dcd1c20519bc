// Applying a transaction file to the open database, from its start:
//
//   C  the fields go into a new record, stored through the record entry
//      (every check, the postings); an automatically numbered field keeps
//      the value it carries, and its counter moves past that value
//   D  the key fields build the key of the index named; the record with
//      exactly that key is deleted
//   E  the record is found as for D, the fields go into it, and it is
//      stored through the record entry
//   R  report n of the current panel (the panel of the last transaction)
//      is run through the ReportRunner
//
// A transaction that cannot be carried out (no record with its key, a
// refused store, a value its field cannot take, a damaged item) is copied
// byte for byte to the log, from the start of its header to where its
// reading ended, and the rest is applied; why it was refused is in the
// result. The run ends at the end of the input, at a line that is no
// header, after logging a transaction of another type, at a panel the
// database does not have, or when the progress asks to stop.
//
// Transactions are committed in groups (`transactions_per_commit`): each
// group is one record operation under one write lock, so a stop in the
// middle undoes its group whole and leaves every earlier one whole.

#ifndef ZQ_EXCHANGE_TRANSACTION_APPLY_H_
#define ZQ_EXCHANGE_TRANSACTION_APPLY_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/env.h"
#include "records/open_panels.h"
#include "records/panel_store.h"
#include "records/record_changes.h"
#include "records/record_entry.h"
#include "storage/storage.h"
#include "values/national_settings.h"

namespace zq {

// Runs a report for a report transaction. Owned by whoever can run
// reports; false with `why` when it did not run.
class ReportRunner {
 public:
  virtual ~ReportRunner() = default;
  virtual bool run_report(int panel, int report, std::string& why) = 0;
};

// Told of each transaction before it is carried out; asked whether to
// stop between transactions (Esc, F1).
class ApplyProgress {
 public:
  virtual ~ApplyProgress() = default;
  virtual void transaction(const std::string& header_line, uint64_t position) = 0;
  virtual bool stop_requested() = 0;
};

// The record layer the transactions go through.
struct ApplyTarget {
  Env& env;
  Storage& storage;
  PanelStore& panels;
  OpenPanels& open;
  RecordChanges& changes;
  RecordEntry& entry;
  const NationalSettings& national;
};

struct ApplyOptions {
  // The log of refused transactions, opened (created when missing) for
  // appending on the first one.
  std::string log_path = "ZQ{LOG}.PRB";
  // Transactions committed together; 0: the whole run at once.
  int transactions_per_commit = 1;
  // The write lock is refused: true to ask again (empty: give up).
  std::function<bool()> lock_retry;
  ReportRunner* reports = nullptr;
  ApplyProgress* progress = nullptr;
};

struct Rejection {
  uint64_t position = 0;  // of the transaction's first byte in the input
  std::string header;     // its header line
  std::string reason;
};

struct ApplyResult {
  int applied = 0;
  std::vector<Rejection> rejected;
  // The run ended before the input did: a panel the database does not
  // have, a transaction type the reader does not know, the write lock
  // refused (`ended_why`), or the user (`stopped`).
  std::string ended_why;
  bool stopped = false;
  // The log could not be opened or written: refused transactions are not
  // logged.
  bool log_failed = false;
  bool logged = false;
  uint64_t position = 0;  // where reading ended
  bool all_applied() const { return rejected.empty() && ended_why.empty() && !stopped; }
};

ApplyResult apply_transactions(ApplyTarget& target, std::span<const uint8_t> input,
                               const ApplyOptions& options);

// The reason a refused store or deletion gives.
std::string entry_refusal_text(const EntryResult& result);

}  // namespace zq

#endif  // ZQ_EXCHANGE_TRANSACTION_APPLY_H_
