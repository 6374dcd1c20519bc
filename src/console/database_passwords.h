// The passwords of the open database (functions of group 8): asking for
// one, setting them, the check at open, and the checks made before
// definitions or records are changed.
//
// What each password gives when it is typed:
//   master   definitions and data unlocked, access level 0
//   data     data unlocked, access level 0; definitions stay protected
//   level 1  access level 0; definitions and data stay locked (the data
//            password can still be typed when a change is tried)
//   level 2  access level 1: nothing can be changed in this opening
// An access level of 255 (set by a user menu) is never lowered.
//
// Typed keys are never shown (the mask of ten "-" stays as it is), never
// written anywhere, and the stored forms built from them are cleared
// from memory when the question ends. Root 5 is read afresh at each
// question, so a damaged one is error 188 with a notice naming it and
// nothing is unlocked.

#ifndef ZQ_CONSOLE_DATABASE_PASSWORDS_H_
#define ZQ_CONSOLE_DATABASE_PASSWORDS_H_

#include <optional>

#include "console/access_checks.h"
#include "console/database_opener.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/stored_passwords.h"
#include "console/windows.h"
#include "storage/storage.h"

namespace zq {

class DatabasePasswords final : public AccessChecks {
 public:
  static constexpr int kGroup = 8;
  static constexpr int kSettingsFunction = 7;
  static constexpr int kEntryFunction = 10;
  static constexpr int kTwiceFunction = 11;
  static constexpr int kAskFunction = 12;
  static constexpr int kAtOpenFunction = 15;

  static constexpr int kPromptText = 149;
  static constexpr int kStructureHeldText = 28;
  static constexpr int kMasterScreen = 264;
  static constexpr int kDataScreen = 102;
  static constexpr int kDamagedError = 188;
  static constexpr uint8_t kMenuLevel = 255;

  struct Parts {
    Storage& storage;
    Screen& screen;
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
  };

  DatabasePasswords(const Parts& parts, DatabaseSession& session)
      : p_(parts), session_(session) {}

  // Function 10: short text 149 and the mask at the cursor; nullopt when
  // nothing was typed.
  std::optional<StoredPassword> password_entry();
  // Function 11: the same password typed twice, in two attempts at most.
  std::optional<StoredPassword> password_twice();
  // Functions 10 and 11 as numbered calls make them: 0 when a password
  // was typed, 1 when none. The password waits for take_typed_password;
  // the next call, or taking it, clears it from memory.
  int password_entry_call();
  int password_twice_call();
  std::optional<StoredPassword> take_typed_password();
  // Function 7: sets, changes or clears the master, data and level
  // passwords; nothing at a restricted access level or read-only.
  void password_settings();
  // Function 12: 0 when the typed password unlocked something.
  int ask_database_password();
  // Function 15: 0 to go on opening the database.
  int check_passwords_at_open();

  // Each success is one hold of the design lock, ended by one
  // release_design_lock; holds nest, and the lock goes with the last.
  bool may_change_definitions() override;
  // True when the structure lock is held (taken now or before); a hold
  // as above.
  bool take_design_lock();
  void release_design_lock() override;
  // 0 when records may be changed; else the database stays locked.
  int unlock_data();
  // 0 when the database may be written; else the access level, or 1 for
  // a database opened read-only.
  int write_permission() const;
  // The access level and the data password; a read-only database is
  // refused by the screens themselves, with their own notices.
  bool may_change_data() override;

 private:
  // Root 5, or error 188 when it is damaged.
  DatabasePasswordSet read_set();
  void lower_access_level(uint8_t level);
  // The question in the message window, after the error signal.
  int ask_at_message_position();
  void flush_structure();

  Parts p_;
  DatabaseSession& session_;
  // Open holds of the design lock while it is held.
  int design_holds_ = 0;
  // What the last numbered entry call read.
  std::optional<StoredPassword> typed_;
};

}  // namespace zq

#endif  // ZQ_CONSOLE_DATABASE_PASSWORDS_H_
