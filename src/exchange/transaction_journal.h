// The transaction journal: while the database names a journal file (root
// 9 of the structure file, a counted text), every record stored new,
// changed or deleted through the record entry is appended to it as one
// transaction, with the date, the time and the user's name in its header.
//
// The file must exist (setting the journal creates it empty) and lies in
// the database's directory: a name that leaves it, like a file that
// cannot be opened, is told once a record operation and nothing is
// written. The record operation is done by then and stays.

#ifndef ZQ_EXCHANGE_TRANSACTION_JOURNAL_H_
#define ZQ_EXCHANGE_TRANSACTION_JOURNAL_H_

#include <functional>
#include <optional>
#include <string>

#include "platform/env.h"
#include "records/panel_store.h"
#include "records/record_journal.h"
#include "storage/storage.h"
#include "values/national_settings.h"

namespace zq {

// What naming a journal file came to.
enum class JournalSetting {
  kSet,
  kCannotCreate,     // outside the database's directory, or not created
  kStructureLocked,  // another station kept the structure lock
};

class TransactionJournal final : public RecordJournal {
 public:
  static constexpr int kJournalRoot = 9;
  // Messages: the journal file cannot be opened; its disk is full.
  static constexpr int kCannotOpenText = 198;
  static constexpr int kDiskFullText = 314;
  // Room a transaction leaves at least on the journal's disk.
  static constexpr uint64_t kDiskReserve = 4096;

  struct Parts {
    Env& env;
    Storage& storage;
    PanelStore& panels;
    const NationalSettings& national;
    // The user name of the header (the log-in name of the start).
    std::function<std::string()> user;
    // Tells the user a message number (may be empty).
    std::function<void(int message)> notice;
  };

  explicit TransactionJournal(const Parts& parts) : p_(parts) {}

  // Names `name` (in the database's directory) as the journal and creates
  // it empty, under the structure lock (waited for as the write lock is).
  // REQUIRES: the database is open for writing.
  static JournalSetting set_journal_file(Env& env, Storage& storage,
                                         std::string_view name);
  // The database keeps no journal from now on (the file stays); false
  // when another station kept the structure lock.
  static bool clear_journal_file(Storage& storage);

  // The journal's name as the database stores it; empty without one.
  static std::string journal_name(Storage& storage);

  // The journal file's path; nothing without a journal or with a name
  // outside the database's directory (`outside` is then set).
  std::optional<std::string> journal_path(bool* outside = nullptr);

  void created(const OpenPanel& p) override;
  void changed(const OpenPanel& p, std::span<const uint8_t> before,
               const std::bitset<256>& changed) override;
  void deleted(const OpenPanel& p, std::span<const uint8_t> gone) override;

 private:
  std::string header_data();
  // The journal's path when one is set; a name outside the directory is
  // told.
  std::optional<std::string> target();
  void append(const std::string& path, const std::string& transaction);
  void tell(int message);

  Parts p_;
};

}  // namespace zq

#endif  // ZQ_EXCHANGE_TRANSACTION_JOURNAL_H_
