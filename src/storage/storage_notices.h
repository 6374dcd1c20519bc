// What the storage engine shows the user, and how it waits.
//
// Storage sits below the console, yet a few of its situations are shown to
// the user: access denied while reading (message 111), a damaged free chain
// (message 278 with the file name), the wait for the database write lock
// (message 61), locking unavailable on the index file's drive (message 96),
// the structure-file upgrade (message 305) and a full array object. The
// console implements this interface; tools use QuietNotices; tests record.

#ifndef ZQ_STORAGE_STORAGE_NOTICES_H_
#define ZQ_STORAGE_STORAGE_NOTICES_H_

#include <string_view>

#include "platform/env.h"

namespace zq {

class StorageNotices {
 public:
  // Message numbers of the system file that storage shows.
  static constexpr int kLockWaitMessage = 61;
  static constexpr int kRemoteIndexMessage = 96;
  static constexpr int kAccessDeniedMessage = 111;
  static constexpr int kDamagedChainMessage = 278;
  static constexpr int kUpgradeMessage = 305;

  // One unit of the program's delay: the DOS program calibrated a busy
  // loop at start to about 1/100 second; here the clock gives it exactly.
  static constexpr int kDelayUnitMs = 10;

  virtual ~StorageNotices() = default;

  // Shows message `number` in the message window, followed by `file_name`
  // when it is not empty. Returns at once; waiting for a key, when the
  // situation needs one, is the error path's job.
  virtual void show_message(int number, std::string_view file_name) = 0;
  // Waits `units` of the calibrated delay.
  virtual void pause(int units) = 0;
  // The user asked to stop waiting for the write lock (Esc is waiting to
  // be read: whoever asked for the lock reads it and gives up).
  virtual bool wait_given_up() { return false; }
  // Tells the user that an array object has no free element left.
  virtual void show_array_full() = 0;
};

// Shows nothing and waits on the Env's clock: for tools and batch work.
class QuietNotices final : public StorageNotices {
 public:
  explicit QuietNotices(Env& env) : env_(env) {}
  void show_message(int, std::string_view) override {}
  void pause(int units) override { env_.sleep_ms(units * kDelayUnitMs); }
  void show_array_full() override {}

 private:
  Env& env_;
};

}  // namespace zq

#endif  // ZQ_STORAGE_STORAGE_NOTICES_H_
