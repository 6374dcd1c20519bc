// What record entry tells a transaction journal: a record stored new,
// changed or deleted. The journal itself (its file and format) belongs to
// the exchange of records; the record layer only says what happened, once
// the operation is done, and goes on whatever the journal does with it.

#ifndef ZQ_RECORDS_RECORD_JOURNAL_H_
#define ZQ_RECORDS_RECORD_JOURNAL_H_

#include <bitset>
#include <cstdint>
#include <span>

#include "records/open_panels.h"

namespace zq {

class RecordJournal {
 public:
  virtual ~RecordJournal() = default;
  // A new record was stored; p shows it.
  virtual void created(const OpenPanel& p) = 0;
  // p's record was stored changed; p shows it as stored. `before` is the
  // record as it was (its keys find it elsewhere), `changed` the fields
  // the change set.
  virtual void changed(const OpenPanel& p, std::span<const uint8_t> before,
                       const std::bitset<256>& changed) = 0;
  // A record of p's panel, `gone` as it was, was deleted.
  virtual void deleted(const OpenPanel& p, std::span<const uint8_t> gone) = 0;
};

}  // namespace zq

#endif  // ZQ_RECORDS_RECORD_JOURNAL_H_
