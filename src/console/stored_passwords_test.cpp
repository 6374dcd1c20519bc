/*
 * Tests the stored password form by itself and then the root 5 functions on a structure file kept
 * in memory. The first tests check key codes, byte order and the count rules of decode. The
 * fixture then opens a new structure file for each test, in which passwords are set, changed and
 * cleared, or the stored objects are damaged on purpose to see that reading refuses them.
 */
#include "console/stored_passwords.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/memory_env.h"
#include "storage/recording_notices.h"
#include "storage/storage.h"
#include "storage/structure_file.h"

namespace zq {
namespace {

// Each code must be accepted, so a list of more than ten fails the test here instead of giving a
// shortened password.
StoredPassword typed(std::initializer_list<uint16_t> codes) {
  StoredPassword p;
  for (uint16_t c : codes) EXPECT_TRUE(p.add_key(c));
  return p;
}

TEST(StoredPasswords, KeyCodesAndTheTenKeyLimit) {
  EXPECT_EQ(password_key_code('a', 0x1E), 97 * 30);
  EXPECT_EQ(password_key_code(0, 0x3B), 0x3B);  // a key without a character
  // "5" on the top row and on the keypad: the same character, two codes.
  EXPECT_NE(password_key_code('5', 0x06), password_key_code('5', 0x4C));

  StoredPassword p;
  // Twelve keys are offered; the last two must be refused and leave the stored bytes as they were.
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(p.add_key(static_cast<uint16_t>(0x0102 + i)), i < 10);
  ASSERT_EQ(p.stored().size(), 21u);
  EXPECT_EQ(p.stored()[0], 20);
  EXPECT_EQ(p.stored()[1], 0x02);  // little-endian codes
  EXPECT_EQ(p.stored()[2], 0x01);
  // The tenth code is 0x0102 + 9 = 0x010B, and its low byte lies at offset 1 + 2 * 9 = 19.
  EXPECT_EQ(p.stored()[19], 0x0B);
}

TEST(StoredPasswords, DecodeChecksTheCount) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool sound;
  };
  const Case cases[] = {
      {{0}, true},
      {{4, 1, 2, 3, 4}, true},
      {{4, 1, 2, 3, 4, 9, 9}, true},  // a level field goes on after it
      {{3, 1, 2, 3}, false},          // odd
      {{22, 1}, false},               // more than ten keys
      {{4, 1, 2}, false},             // runs past the object
      {{}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StoredPassword::decode(c.bytes).has_value(), c.sound);
  // Four bytes are two codes, low byte first: 1, 2 gives 0x0201 and 3, 4 gives 0x0403.
  EXPECT_EQ(*StoredPassword::decode(std::vector<uint8_t>{4, 1, 2, 3, 4}),
            typed({0x0201, 0x0403}));
  EXPECT_FALSE(typed({0x0201}) == typed({0x0201, 0x0403}));
}

class PasswordRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file must be registered and open before the new structure is written through its store.
    storage_.files().register_file(kStructureFileNumber, "/db.str", 32);
    ASSERT_TRUE(storage_.files().open(kStructureFileNumber, kModeExclusiveReadWrite));
    write_new_structure(store(), NewDatabaseTables{});
  }
  ObjectStore& store() { return storage_.structure_store(); }
  std::optional<DatabasePasswordSet> read() {
    return read_password_set(store(), damage_);
  }

  MemoryEnv env_;
  RecordingNotices notices_;
  // Declared after env_ and notices_, which it is built from; members are destroyed in reverse
  // order, so both outlive it.
  Storage storage_{env_, notices_};
  std::string damage_;
};

TEST_F(PasswordRoot, SetChangeAndClearEachKind) {
  ASSERT_TRUE(read().has_value());
  EXPECT_FALSE(read()->master);
  EXPECT_EQ(store().root_get(5), 0u) << "nothing is written before a password is set";

  write_password(store(), 1, typed({1, 2}));
  write_password(store(), 2, typed({3}));
  // Field 2 is written while no level object exists, so this call also creates the object with
  // field 1 empty.
  write_level_password(store(), 2, typed({4, 5, 6}));
  EXPECT_EQ(store().object_size(store().root_get(5)), 28);
  EXPECT_EQ(store().object_size(store().array_get(3, 5)), 231);
  std::optional<DatabasePasswordSet> set = read();
  ASSERT_TRUE(set.has_value()) << damage_;
  EXPECT_EQ(set->master, typed({1, 2}));
  EXPECT_EQ(set->data, typed({3}));
  EXPECT_FALSE(set->levels[0]);
  EXPECT_EQ(set->levels[1], typed({4, 5, 6}));
  const std::vector<uint8_t> level_bytes(
      store().read(store().array_get(3, 5)).data().begin(),
      store().read(store().array_get(3, 5)).data().end());
  // The byte is the count: three keys of two bytes each.
  EXPECT_EQ(level_bytes[77], 6) << "level field 2 begins at byte 77";

  write_password(store(), 1, typed({9}));
  write_password(store(), 2, std::nullopt);
  // The level object exists by now, so this write has to carry field 2 over from it.
  write_level_password(store(), 1, typed({7}));
  set = read();
  ASSERT_TRUE(set.has_value()) << damage_;
  EXPECT_EQ(set->master, typed({9}));
  EXPECT_FALSE(set->data);
  EXPECT_EQ(store().array_get(2, 5), 0u);
  EXPECT_EQ(set->levels[0], typed({7}));
  EXPECT_EQ(set->levels[1], typed({4, 5, 6})) << "the other level field stays";
}

TEST_F(PasswordRoot, DamageIsFoundAndNamed) {
  struct Case {
    const char* what;
    std::function<void(ObjectStore&)> damage;
  };
  const Case cases[] = {
      {"short array",
       [](ObjectStore& s) {
         // Two bytes cannot hold three elements.
         s.root_set(s.store(std::vector<uint8_t>{0, 0}), 5);
       }},
      {"array pointer past the file", [](ObjectStore& s) { s.root_set(0x7FFFFF, 5); }},
      {"overlong count",
       [](ObjectStore& s) {
         // A real password first, so that the array exists and its element can be pointed at the
         // bad object.
         write_password(s, 1, typed({1}));
         // Count 24 is even and the 30 bytes would cover it; only the ten-key limit refuses it.
         s.array_set(s.store(std::vector<uint8_t>(30, 24)), 1, 5);
       }},
      {"element past the file",
       [](ObjectStore& s) {
         write_password(s, 2, typed({1}));
         s.array_set(0x00FFFE, 2, 5);
       }},
      {"short level object",
       [](ObjectStore& s) {
         write_password(s, 1, typed({1}));
         // 100 bytes are short of the 154 that two level fields take.
         s.array_set(s.store(std::vector<uint8_t>(100, 0)), 3, 5);
       }},
      {"odd level count",
       [](ObjectStore& s) {
         write_level_password(s, 1, typed({1}));
         std::vector<uint8_t> bad(231, 0);
         // Byte 77 is the count of field 2. Field 1 has count 0 and passes, so the refusal must
         // come from the second field.
         bad[77] = 5;
         s.write(bad, s.array_get(3, 5));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Unlinks what the previous case left, so each case starts as if no password had been set.
    store().root_set(0, 5);
    c.damage(store());
    damage_.clear();
    EXPECT_FALSE(read().has_value());
    EXPECT_NE(damage_.find("root 5"), std::string::npos) << damage_;
  }
}

}  // namespace
}  // namespace zq
