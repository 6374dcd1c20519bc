/*
 * Runs the password functions against an in-memory file system and a fake console. Answers are
 * queued as key words before a call, and the number of keys left afterwards shows whether a
 * question was asked and how much it read. The tests write passwords straight into root 5 and set
 * the session state by hand, so each rule can be tried from a known start. Stored forms are
 * compared with ones built by form_of, which codes keys the same way as the entry code does.
 */
#include "console/database_passwords.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/control.h"
#include "platform/memory_env.h"
#include "storage/recording_notices.h"
#include "storage/structure_file.h"
#include "testing/fake_console.h"

namespace zq {
namespace {

// The high byte is the scan code and the low byte the character. F1 is scan 0x3B, which is 59,
// with character 0, just what password_entry tests for.
constexpr KeyWord kEnter = 0x1C0D, kF1 = 0x3B00, kF10 = 0x4400;

// The BIOS word of a letter or digit key of the main block.
KeyWord key_of(char c) {
  static const std::string rows[] = {"1234567890", "qwertyuiop", "asdfghjkl",
                                     "zxcvbnm"};
  // Scan codes run on without gaps within a row, so a key's code is the row's first code plus its
  // place. The letter e is at place 2 of the second row: 0x10 + 2 gives 0x12, and the word is
  // 0x1265.
  static const uint8_t first_scan[] = {0x02, 0x10, 0x1E, 0x2C};
  for (int r = 0; r < 4; ++r) {
    const size_t at = rows[r].find(c);
    if (at != std::string::npos) {
      return static_cast<KeyWord>(((first_scan[r] + at) << 8) |
                                  static_cast<uint8_t>(c));
    }
  }
  // Capitals and signs are not in the rows; such a character fails the test here but lets it run
  // on.
  ADD_FAILURE() << "no key for " << c;
  return 0;
}

// The stored form of `text` typed on the main block.
StoredPassword form_of(const std::string& text) {
  // Each word is split back into character and scan code, because the stored form depends on both.
  StoredPassword p;
  for (char c : text) {
    const KeyWord w = key_of(c);
    (void)p.add_key(password_key_code(static_cast<uint8_t>(w & 0xFF),
                                      static_cast<uint8_t>(w >> 8)));
  }
  return p;
}

class PasswordsTest : public ::testing::Test {
 protected:
  // The structure file must be open before the empty structure is written, and flush_structure
  // does its work only on an open file. A failed open ends the test before its body runs.
  void SetUp() override {
    storage_.files().register_file(kStructureFileNumber, "/db.str", 32);
    ASSERT_TRUE(storage_.files().open(kStructureFileNumber, kModeExclusiveReadWrite));
    write_new_structure(store(), NewDatabaseTables{});
  }
  ObjectStore& store() { return storage_.structure_store(); }
  // Queues `text` followed by Enter.
  void type(const std::string& text) {
    for (char c : text) env_.fake().push_key(key_of(c));
    env_.fake().push_key(kEnter);
  }
  // An empty string skips the write and does not clear a password stored earlier. A test that
  // calls this again must empty root 5 first.
  void set_passwords(const char* master, const char* data, const char* level1 = "",
                     const char* level2 = "") {
    if (*master) write_password(store(), 1, form_of(master));
    if (*data) write_password(store(), 2, form_of(data));
    if (*level1) write_level_password(store(), 1, form_of(level1));
    if (*level2) write_level_password(store(), 2, form_of(level2));
  }
  PasswordState& state() { return session_.passwords; }

  // Members are built in this order and hold references to earlier ones, so passwords_ has to stay
  // after all the parts it is given.
  MemoryEnv memory_;
  testing::ConsoleEnv env_{memory_};
  BreakCheck break_check_{env_.break_flag()};
  Screen screen_{env_.console()};
  StatusLine status_{screen_, env_};
  Output output_{screen_, status_, env_.console()};
  Windows windows_{screen_, output_, status_};
  Keyboard keyboard_{env_.console(), screen_, status_, output_, break_check_};
  ScreenText text_{screen_};
  Messages messages_{screen_, windows_, keyboard_, text_};
  RecordingNotices notices_;
  Storage storage_{memory_, notices_};
  DatabaseSession session_;
  DatabasePasswords passwords_{{storage_, screen_, windows_, keyboard_, messages_},
                               session_};
};

TEST_F(PasswordsTest, EntryShowsOnlyTheMaskAndKeepsTenKeys) {
  screen_.set_position(7, 2);
  type("secret");
  std::optional<StoredPassword> p = passwords_.password_entry();
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(*p, form_of("secret"));
  const std::string row = env_.fake().row(7);
  // The entry starts at column 2 and puts one blank before the mask, so the ten cells are expected
  // in columns 3 to 12.
  EXPECT_EQ(row.substr(3, 10), "----------") << row;
  EXPECT_EQ(row.find_first_of("secrt"), std::string::npos)
      << "nothing typed is shown: " << row;
  // The entry drops its typed keys from the history, so no code other than Enter may be found
  // there.
  for (uint8_t code : keyboard_.key_history()) EXPECT_EQ(code, kCmdEnter);

  type("abcdefghijkl");  // twelve keys: the first ten count
  EXPECT_EQ(passwords_.password_entry(), form_of("abcdefghij"));

  // F1 clears what was typed; F1 with nothing typed is no password; F10
  // ends like Enter.
  for (char c : std::string("xy")) env_.fake().push_key(key_of(c));
  // Two keys are typed by now, so this F1 clears them and the entry goes on; only z is left when
  // F10 ends it.
  env_.fake().push_key(kF1);
  env_.fake().push_key(key_of('z'));
  env_.fake().push_key(kF10);
  EXPECT_EQ(passwords_.password_entry(), form_of("z"));
  env_.fake().push_key(kF1);
  EXPECT_FALSE(passwords_.password_entry().has_value());
  type("");
  EXPECT_FALSE(passwords_.password_entry().has_value());

  // The same character from another key is another password.
  env_.fake().push_key(0x4C35);  // "5" on the keypad
  env_.fake().push_key(kEnter);
  // form_of builds the 5 of the main block, word 0x0635. The character is the same, but scan 0x06
  // differs from 0x4C on the keypad.
  EXPECT_NE(passwords_.password_entry(), form_of("5"));
}

// Level 7 is a value that no password grants, so a row that ends with 7 proves the level was not
// touched. The rows for one and two return 0 although both locks stay, which is why callers must
// read the flags and not the result.
TEST_F(PasswordsTest, EachPasswordGrantsWhatItShould) {
  struct Case {
    const char* typed;
    int result;
    bool design_protected;
    bool data_locked;
    uint8_t level;
  };
  // Before the question: both locked, access level 7 (restricted).
  const Case cases[] = {
      {"master", 0, false, false, 0},
      {"data", 0, true, false, 0},
      {"one", 0, true, true, 0},
      {"two", 0, true, true, 1},
      {"wrong", 1, true, true, 7},
      {"maste", 1, true, true, 7},  // a prefix is not the password
  };
  set_passwords("master", "data", "one", "two");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Set anew for each row, or what the master password unlocked would carry over to the rows
    // after it.
    state() = PasswordState{true, true, 7};
    type(c.typed);
    EXPECT_EQ(passwords_.ask_database_password(), c.result);
    EXPECT_EQ(state().design_protected, c.design_protected);
    EXPECT_EQ(state().data_locked, c.data_locked);
    EXPECT_EQ(state().access_level, c.level);
  }
  // A level set by a user menu stays.
  state() = PasswordState{true, true, DatabasePasswords::kMenuLevel};
  // The master password still unlocks definitions and data here; only the level assignment is held
  // back.
  type("master");
  EXPECT_EQ(passwords_.ask_database_password(), 0);
  EXPECT_EQ(state().access_level, DatabasePasswords::kMenuLevel);
  EXPECT_FALSE(state().data_locked);
}

// Each row gives the stored passwords, the answer if one is expected, and the state the opening
// must leave. The rows without an answer cover the early returns: no data password, and a data
// password without a level 1 password.
TEST_F(PasswordsTest, CheckAtOpen) {
  struct Case {
    const char* what;
    const char* master;
    const char* data;
    const char* level1;
    const char* level2;
    const char* typed;  // nullptr: no question is asked
    int result;
    bool design_protected;
    bool data_locked;
    uint8_t level;
  };
  // In the row with one level and a wrong answer, no level 2 password exists, so the result is 0
  // at access level 1. With both levels stored the same answer gives 1 and leaves the level at 0.
  const Case cases[] = {
      {"master only", "m", "", "", "", nullptr, 0, true, false, 0},
      {"no level password", "m", "d", "", "", nullptr, 0, true, true, 0},
      {"data password typed", "m", "d", "one", "", "d", 0, true, false, 0},
      {"one level, wrong", "m", "d", "one", "", "x", 0, true, true, 1},
      {"both levels, wrong", "m", "d", "one", "two", "x", 1, true, true, 0},
      {"both levels, second", "m", "d", "one", "two", "two", 0, true, true, 1},
      {"master cleared, data kept", "", "d", "one", "", "x", 0, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties root 5, since set_passwords skips empty strings and would leave the passwords of the
    // row before.
    store().root_set(0, 5);
    set_passwords(c.master, c.data, c.level1, c.level2);
    state() = PasswordState{};
    if (c.typed) type(c.typed);
    EXPECT_EQ(passwords_.check_passwords_at_open(), c.result);
    // A queued answer that stays unread means the expected question was not asked.
    EXPECT_EQ(env_.fake().keys_left(), 0u)
        << "the question was asked exactly when expected";
    EXPECT_EQ(state().design_protected, c.design_protected);
    EXPECT_EQ(state().data_locked, c.data_locked);
    EXPECT_EQ(state().access_level, c.level);
  }
}

// Any non-zero log-in element makes the check return before its question, but after both flags are
// set. No key is queued, as none should be read.
TEST_F(PasswordsTest, ALogInTableLeavesTheQuestionToTheLogIn) {
  set_passwords("m", "d", "one", "two");
  store().array_set(3, DatabaseOpener::kLoginElement, DatabaseOpener::kNationalRoot);
  EXPECT_EQ(passwords_.check_passwords_at_open(), 0);
  EXPECT_TRUE(state().data_locked);
  EXPECT_TRUE(state().design_protected);
}

TEST_F(PasswordsTest, DefinitionChangesNeedTheMasterPassword) {
  set_passwords("master", "data");
  // Without a level 1 password nothing is asked here, yet both flags are now set for the steps
  // below.
  ASSERT_EQ(passwords_.check_passwords_at_open(), 0);

  type("data");  // unlocks the data, not the definitions
  // The question itself succeeds with the data password, but the definitions stay protected, so no
  // lock is taken.
  EXPECT_FALSE(passwords_.may_change_definitions());
  EXPECT_FALSE(state().design_lock_held);
  EXPECT_TRUE(passwords_.may_change_data()) << "the data password was typed";

  type("master");
  EXPECT_TRUE(passwords_.may_change_definitions());
  EXPECT_TRUE(state().design_lock_held);
  // The master password cleared the flag, so this call goes straight to the lock and raises the
  // count to 2.
  EXPECT_TRUE(passwords_.may_change_definitions()) << "no second question";
  passwords_.release_design_lock();
  EXPECT_TRUE(state().design_lock_held) << "the first hold still stands";
  passwords_.release_design_lock();
  EXPECT_FALSE(state().design_lock_held);

  state().access_level = 1;
  type("master");
  EXPECT_FALSE(passwords_.may_change_definitions()) << "refused without a question";
  EXPECT_FALSE(passwords_.take_design_lock());
  // Six letters and Enter are all still queued, so neither refusal read a key.
  EXPECT_EQ(env_.fake().keys_left(), 7u);
}

// A designer holds the lock for its whole session; the changes it makes
// inside take and give back their own holds without ending its hold.
TEST_F(PasswordsTest, NestedDefinitionChangesKeepTheOuterHold) {
  set_passwords("master", "");
  ASSERT_EQ(passwords_.check_passwords_at_open(), 0);
  // One answer serves all three changes below, because the outer one clears the protection for the
  // rest of the session.
  type("master");
  {
    const DefinitionChange outer(passwords_);
    ASSERT_TRUE(outer.allowed());
    {
      const DefinitionChange inner(passwords_);
      EXPECT_TRUE(inner.allowed());
    }
    EXPECT_TRUE(state().design_lock_held) << "the outer hold still stands";
    { const DefinitionChange inner(passwords_); }
    // A second inner change takes the count from 1 to 2 and back, so the outer hold must survive
    // repeated nesting too.
    EXPECT_TRUE(state().design_lock_held);
  }
  EXPECT_FALSE(state().design_lock_held);
  EXPECT_EQ(env_.fake().keys_left(), 0u) << "asked once";
}

// Functions 10 and 11 as a menu or table reaches them: the result says
// whether a password was typed, and the password waits to be taken once.
TEST_F(PasswordsTest, NumberedEntryCallsLeaveThePasswordToBeTaken) {
  type("abc");
  EXPECT_EQ(passwords_.password_entry_call(), 0);
  EXPECT_EQ(passwords_.take_typed_password(), form_of("abc"));
  EXPECT_FALSE(passwords_.take_typed_password()) << "taken once only";

  type("xyz");
  type("xyz");
  EXPECT_EQ(passwords_.password_twice_call(), 0);
  // Only Enter is queued. The xyz typed before was not taken, and the new call must drop it
  // although it reads no password itself.
  type("");
  EXPECT_EQ(passwords_.password_entry_call(), 1) << "nothing typed";
  EXPECT_FALSE(passwords_.take_typed_password()) << "the older one is gone";

  // The four answers make two pairs, one with two and three with four. Both attempts fail, and all
  // four are used up.
  for (const char* t : {"one", "two", "three", "four"}) type(t);
  EXPECT_EQ(passwords_.password_twice_call(), 1) << "two attempts that differ";
  EXPECT_FALSE(passwords_.take_typed_password());
}

TEST_F(PasswordsTest, DataChangesNeedTheDataPassword) {
  set_passwords("master", "data", "one");
  // Answers the question at open. The level 1 password keeps the session at level 0 but leaves the
  // data locked, which the rest of the test relies on.
  type("one");
  ASSERT_EQ(passwords_.check_passwords_at_open(), 0);
  EXPECT_EQ(state().access_level, 0);

  // One wrong answer for each of the two calls below; a refusal is not remembered, so the second
  // call asks again.
  type("wrong");
  type("boss");
  EXPECT_FALSE(passwords_.may_change_data());
  EXPECT_EQ(passwords_.unlock_data(), 1) << "asked again, refused again";
  EXPECT_EQ(env_.fake().keys_left(), 0u);

  // While the structure lock is held, or at a restricted level, nothing is
  // asked.
  type("data");
  // Only the flag is set and no file lock is taken, because unlock_data looks at nothing else.
  state().design_lock_held = true;
  EXPECT_EQ(passwords_.unlock_data(), 1);
  state().design_lock_held = false;
  state().access_level = 1;
  EXPECT_FALSE(passwords_.may_change_data());
  EXPECT_EQ(passwords_.write_permission(), 1);
  state().access_level = 0;
  // The four letters of data and Enter are still queued, and the next call uses them as its
  // answer.
  EXPECT_EQ(env_.fake().keys_left(), 5u) << "nothing asked";

  EXPECT_TRUE(passwords_.may_change_data());
  EXPECT_EQ(passwords_.write_permission(), 0);
  EXPECT_EQ(env_.fake().keys_left(), 0u);
}

// The dialog writes passwords but does not change the session flags, so the second call starts at
// the master question again although a master password is now stored. Each queue must match the
// questions exactly, since a leftover key would answer the next one.
TEST_F(PasswordsTest, SettingsSetChangeAndClear) {
  // Master twice, data twice, level 1 twice, level 2 left as it is.
  for (const char* t : {"boss", "boss", "clerk", "clerk", "guest", "guest"}) type(t);
  // Ends the first entry for level 2 without a password, which leaves that level unset.
  env_.fake().push_key(kF1);
  passwords_.password_settings();
  EXPECT_EQ(env_.fake().keys_left(), 0u);
  std::string damage;
  std::optional<DatabasePasswordSet> set = read_password_set(store(), damage);
  ASSERT_TRUE(set.has_value()) << damage;
  EXPECT_EQ(set->master, form_of("boss"));
  EXPECT_EQ(set->data, form_of("clerk"));
  EXPECT_EQ(set->levels[0], form_of("guest"));
  EXPECT_FALSE(set->levels[1]);

  // Two different entries, then the same one twice: the second attempt
  // counts. The data password is cleared, which ends the dialog.
  for (const char* t : {"new", "nwe", "new", "new"}) type(t);
  env_.fake().push_key(kF1);
  passwords_.password_settings();
  set = read_password_set(store(), damage);
  ASSERT_TRUE(set.has_value()) << damage;
  EXPECT_EQ(set->master, form_of("new"));
  EXPECT_FALSE(set->data);
  // The dialog ended at the data question, so the level passwords were not reached.
  EXPECT_EQ(set->levels[0], form_of("guest"));

  // While the definitions are protected only the data side can be set,
  // and only when the data is unlocked.
  state().design_protected = true;
  state().data_locked = true;
  env_.fake().push_key(kF1);
  passwords_.password_settings();
  EXPECT_EQ(env_.fake().keys_left(), 1u) << "nothing asked";
  // Removes the unread F1, which would otherwise be taken as the first data answer below.
  env_.fake().take_key();
  state().data_locked = false;
  type("d2");
  type("d2");
  // One F1 for each level question; the master question is skipped while the definitions are
  // protected.
  env_.fake().push_key(kF1);
  env_.fake().push_key(kF1);
  passwords_.password_settings();
  EXPECT_EQ(env_.fake().keys_left(), 0u);
  set = read_password_set(store(), damage);
  ASSERT_TRUE(set.has_value()) << damage;
  EXPECT_EQ(set->master, form_of("new"));
  EXPECT_EQ(set->data, form_of("d2"));

  // A restricted level changes nothing and asks nothing.
  state() = PasswordState{false, false, 1};
  env_.fake().push_key(kF1);
  passwords_.password_settings();
  EXPECT_EQ(env_.fake().keys_left(), 1u);
  env_.fake().take_key();

  // Clearing the master password.
  state() = PasswordState{};
  // F1 at the first master entry stores no password and ends the dialog, so the data question is
  // not asked and one key is enough.
  env_.fake().push_key(kF1);
  passwords_.password_settings();
  set = read_password_set(store(), damage);
  ASSERT_TRUE(set.has_value()) << damage;
  EXPECT_FALSE(set->master);
  // Clearing leaves element 1 of root 5 at zero, and not merely an empty form stored there.
  EXPECT_EQ(store().array_get(1, 5), 0u);
}

// The stored set is read before any question, flag change or write, so the error must find
// everything as it was.
TEST_F(PasswordsTest, DamagedRootIsANumberedErrorAndUnlocksNothing) {
  set_passwords("m", "d");
  // Replaces the data password in element 2 with a block that the reader must refuse; the master
  // password in element 1 stays sound.
  store().array_set(store().store(std::vector<uint8_t>{40, 1, 2}), 2, 5);
  state() = PasswordState{true, true, 0};
  for (const auto& call :
       {std::function<int()>([&] { return passwords_.check_passwords_at_open(); }),
        std::function<int()>([&] { return passwords_.ask_database_password(); })}) {
    // This is the right master password, so an unlock here would show that the damage had been
    // passed over.
    type("m");
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const ErrorAbort& e) {
      EXPECT_EQ(e.number(), DatabasePasswords::kDamagedError);
      EXPECT_NE(e.notice().find("root 5"), std::string::npos) << e.notice();
    }
    EXPECT_TRUE(state().design_protected);
    EXPECT_TRUE(state().data_locked);
    // Takes away the unread letter and Enter, so the next call starts with an empty queue.
    env_.fake().take_key();
    env_.fake().take_key();
  }
  EXPECT_THROW(passwords_.password_settings(), ErrorAbort);
  // The settings stop at the damaged root before the first write, so the master element keeps its
  // value.
  EXPECT_EQ(store().array_get(1, 5) != 0, true) << "nothing written over";
}

}  // namespace
}  // namespace zq
