// A database whose structure file holds passwords, written byte by byte
// (root 5 and its objects added to the hand-written database), meets the
// real program: the question at open, what a right and a wrong answer
// do, and a damaged root 5.
//
// Root 5 as written here (subblock u starts at byte 32 * u; root 5 is the
// pointer at byte 98 + 3 * 5 = 113):
//
//   subblock  object (data bytes)
//   34        the array (28): element 1 = 35, element 2 = 36, element 3 = 37
//   35        master password "boss": count 8, four 16-bit codes
//   36        data password "clerk": count 10, five codes
//   37-44     the level fields (231): "guest" at byte 0, "temp" at byte 77
//             (or no second level password)
//   45        the end sentinel (count 45)
//
// A key's code is its character times its scan code (US keyboard: b 30h,
// o 18h, s 1Fh, c 2Eh, l 26h, e 12h, r 13h, k 25h, g 22h, u 16h, t 14h,
// m 32h, p 19h).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

#include "testing/temp_dir.h"
#include "tests/hand_written_database.h"
#include "tests/held_database_lock.h"
#include "tests/program_runner.h"
#include "tests/test_database.h"

namespace zq {
namespace {

using testing::HandWrittenDatabase;
using testing::ProgramRun;
using testing::TestDatabase;
using Bytes = std::vector<uint8_t>;

void put(Bytes& b, size_t at, uint32_t value, int width) {
  if (b.size() < at + width) b.resize(at + width, 0);
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The stored form of a password: the count byte, then each key's code.
Bytes stored(std::initializer_list<std::pair<char, uint8_t>> keys) {
  Bytes b{static_cast<uint8_t>(2 * keys.size())};
  for (const auto& [c, scan] : keys) {
    const uint32_t code = static_cast<uint8_t>(c) * scan;
    b.push_back(static_cast<uint8_t>(code));
    b.push_back(static_cast<uint8_t>(code >> 8));
  }
  return b;
}

const Bytes kBoss = stored({{'b', 0x30}, {'o', 0x18}, {'s', 0x1F}, {'s', 0x1F}});
const Bytes kClerk =
    stored({{'c', 0x2E}, {'l', 0x26}, {'e', 0x12}, {'r', 0x13}, {'k', 0x25}});
const Bytes kGuest =
    stored({{'g', 0x22}, {'u', 0x16}, {'e', 0x12}, {'s', 0x1F}, {'t', 0x14}});
const Bytes kTemp = stored({{'t', 0x14}, {'e', 0x12}, {'m', 0x32}, {'p', 0x19}});

void used_block(Bytes& file, uint32_t u, uint32_t previous_length, const Bytes& data) {
  put(file, 32 * u, previous_length, 2);
  put(file, 32 * u + 2, static_cast<uint32_t>(data.size()), 2);
  for (size_t i = 0; i < data.size(); ++i) put(file, 32 * u + 4 + i, data[i], 1);
}

// The hand-written database with root 5 added; `second_level` adds the
// second level password.
std::map<std::string, Bytes> with_passwords(bool second_level) {
  std::map<std::string, Bytes> files = HandWrittenDatabase::files();
  Bytes& str = files["DB.STR"];
  str.resize(32 * 34);  // the old sentinel goes
  Bytes array(28, 0);
  put(array, 0, 35, 3);
  put(array, 3, 36, 3);
  put(array, 6, 37, 3);
  used_block(str, 34, 5, array);
  used_block(str, 35, 1, kBoss);
  used_block(str, 36, 1, kClerk);
  Bytes levels(231, 0);
  std::copy(kGuest.begin(), kGuest.end(), levels.begin());
  if (second_level) std::copy(kTemp.begin(), kTemp.end(), levels.begin() + 77);
  used_block(str, 37, 1, levels);
  put(str, 32 * 45, 8, 2);  // the sentinel after the 8 subblocks of the levels
  str.resize(32 * 46);
  put(str, 28, 45, 3);   // count
  put(str, 113, 34, 3);  // root 5
  return files;
}

Bytes contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opens DB from the list, answers the question with `answer`, then plays
// `keys`.
ProgramRun open_with(const TestDatabase& db, const std::string& answer,
                     const std::string& keys) {
  return testing::run_program(testing::built_program("zq26yu"), {"/D=" + db.path()},
                              "Enter\n<dump>\n" + answer + "\nEnter\n<dump>\n" + keys,
                              db.path());
}

bool at_panel_menu(const ProgramRun& r, size_t n) { return r.shows(n, "FIXED.DAT"); }

TEST(DatabasePasswords, TheQuestionAtOpenShowsOnlyTheMask) {
  TestDatabase db(with_passwords(true));
  ASSERT_TRUE(db.created()) << db.error();
  const ProgramRun r = open_with(db, "clerk", "F7\nF7\n");
  ASSERT_GE(r.screens.size(), 2u) << r.standard_error;
  EXPECT_TRUE(r.shows(0, "Password: ----------")) << r.row(0, 7);
  EXPECT_TRUE(at_panel_menu(r, 1)) << "the data password opens the database";
  for (const auto& screen : r.screens) {
    for (const std::string& row : screen)
      EXPECT_EQ(row.find("clerk"), std::string::npos) << row;
  }
}

TEST(DatabasePasswords, AnswersAtOpen) {
  struct Case {
    const char* what;
    bool second_level;
    const char* answer;
    bool opens;
  };
  const Case cases[] = {
      {"master password", true, "boss", true},
      {"data password", true, "clerk", true},
      {"level 1", true, "guest", true},
      {"level 2", true, "temp", true},
      {"wrong, both levels set", true, "clerc", false},
      {"upper case is another password", true, "CLERK", false},
      {"a prefix is not the password", true, "boss1", false},
      {"wrong, one level set: opened restricted", false, "nobody", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDatabase db(with_passwords(c.second_level));
    ASSERT_TRUE(db.created()) << db.error();
    const Bytes before = contents(db.file("DB.STR"));
    const ProgramRun r = open_with(db, c.answer, "F7\nF7\n");
    ASSERT_GE(r.screens.size(), 2u) << r.standard_error;
    EXPECT_EQ(at_panel_menu(r, 1), c.opens) << r.row(1, 11);
    if (!c.opens) {
      EXPECT_TRUE(r.shows(1, "Directory:")) << "back at the database list";
      EXPECT_EQ(contents(db.file("DB.STR")), before)
          << "a refused database is not written";
    }
  }
}

// F6 on the first record (Alice), "Zed" into its name, F7 to store it;
// `asked` is typed when the change asks the data password.
TEST(DatabasePasswords, ChangingRecordsNeedsTheDataPassword) {
  struct Case {
    const char* what;
    bool second_level;
    const char* at_open;
    const char* asked;  // nullptr: no question when the change is tried
    bool changed;
  };
  const Case cases[] = {
      {"data password at open", true, "clerk", nullptr, true},
      {"master password at open", true, "boss", nullptr, true},
      {"level 1, then the data password", true, "guest", "clerk", true},
      {"level 1, then a wrong one", true, "guest", "guess", false},
      {"level 2: refused without a question", true, "temp", nullptr, false},
      {"restricted after a wrong answer", false, "nobody", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDatabase db(with_passwords(c.second_level));
    ASSERT_TRUE(db.created()) << db.error();
    std::string keys = "Enter\nF6\n";
    if (c.asked) keys += std::string(c.asked) + "\nEnter\n";
    keys += "Zed\nF7\nF7\nF7\n";
    const ProgramRun r = open_with(db, c.at_open, keys);
    ASSERT_GE(r.screens.size(), 2u) << r.standard_error;
    const std::vector<std::string> records = db.records();
    ASSERT_EQ(records.size(), 3u);
    const bool zed =
        std::any_of(records.begin(), records.end(), [](const std::string& line) {
          return line.find("\tZed") != std::string::npos;
        });
    EXPECT_EQ(zed, c.changed) << records[1];
  }
}

// The question comes after the deletion is confirmed.
TEST(DatabasePasswords, DeletingARecordNeedsTheDataPassword) {
  for (const bool right : {false, true}) {
    SCOPED_TRACE(right ? "data password" : "wrong password");
    TestDatabase db(with_passwords(true));
    ASSERT_TRUE(db.created()) << db.error();
    const std::string answer = right ? "clerk" : "nope";
    const ProgramRun r =
        open_with(db, "guest", "Enter\nS-F5\ny\n" + answer + "\nEnter\nF7\nF7\n");
    ASSERT_GE(r.screens.size(), 2u) << r.standard_error;
    EXPECT_EQ(db.records().size(), right ? 2u : 3u);
  }
}

// The database opens without a question when the master password is the
// only one; making its first report (Shift+F7 on the record screen) asks
// for it.
TEST(DatabasePasswords, DefinitionChangesNeedTheMasterPassword) {
  struct Case {
    const char* what;
    const char* typed;
    bool structure_held;
    bool made;
  };
  const Case cases[] = {
      {"master password", "boss", false, true},
      {"data password", "clerk", false, false},
      {"wrong", "bos", false, false},
      {"structure lock held by another station", "boss", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, Bytes> files = with_passwords(false);
    std::fill_n(files["DB.STR"].begin() + 32 * 36 + 4, 11, 0);  // no data password
    files["DB.STR"][32 * 34 + 4 + 3] = 0;                       // element 2 cleared
    TestDatabase db(files);
    ASSERT_TRUE(db.created()) << db.error();
    std::optional<testing::HeldDatabaseLock> other;
    if (c.structure_held) {
      other.emplace(db.file("DB.IND"), testing::HeldDatabaseLock::kStoring,
                    testing::HeldDatabaseLock::kStructureLockByte);
      ASSERT_TRUE(other->held());
    }
    const ProgramRun r =
        testing::run_program(testing::built_program("zq26yu"), {"/D=" + db.path()},
                             "Enter\n<dump>\nEnter\nS-F7\n" + std::string(c.typed) +
                                 "\nEnter\n<dump>\nEnter\nEscape\nEscape\nF7\nF7\n",
                             db.path());
    ASSERT_GE(r.screens.size(), 2u) << r.standard_error;
    EXPECT_TRUE(r.shows(0, "FIXED.DAT")) << "no question at open";
    if (c.structure_held) {
      EXPECT_TRUE(r.shows(1, "Another station is changing the definitions"));
    }
    other.reset();
    EXPECT_EQ(db.schema().find("report ") != std::string::npos, c.made) << db.schema();
  }
}

uint32_t get(const Bytes& b, size_t at, int width) {
  uint32_t v = 0;
  for (int i = 0; i < width; ++i) v |= uint32_t{b[at + i]} << (8 * i);
  return v;
}

// Appends `data` as a used block at the end sentinel of the object store
// in `str` and moves the sentinel behind it; returns the block's subblock.
uint32_t append_object(Bytes& str, const Bytes& data) {
  const uint32_t count = get(str, 28, 3);
  const uint32_t previous = get(str, 32 * count, 2);
  const uint32_t length = static_cast<uint32_t>((data.size() + 4 + 31) / 32);
  str.resize(std::max<size_t>(str.size(), 32 * (count + length + 1)), 0);
  std::fill_n(str.begin() + 32 * count, 32 * (length + 1), 0);
  used_block(str, count, previous, data);
  put(str, 32 * (count + length), length, 2);
  put(str, 28, count + length, 3);
  return count;
}

// Gives the structure file at `path` (made by zqtool) a root 5 with the
// master password "boss" and, unless `data` is false, the data password
// "clerk".
void add_passwords(const std::string& path, bool data = true) {
  Bytes str = contents(path);
  ASSERT_EQ(get(str, 113, 3), 0u) << "no root 5 yet";
  Bytes array(28, 0);
  put(array, 0, append_object(str, kBoss), 3);
  if (data) put(array, 3, append_object(str, kClerk), 3);
  put(str, 113, append_object(str, array), 3);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(str.data()),
             static_cast<std::streamsize>(str.size()));
}

// The log-in falls back on the password question for a user it does not
// know, when the database has a data password.
TEST(DatabasePasswords, TheLogInFallsBackOnTheDatabasePassword) {
  constexpr char kUsers[] = R"(login 1
panel 1 USERS.DAT "Users of the club"
field 1 U10 at 0 0
field 2 A10 at 0 1
index 1 keys 1
record 1 "ADA" 2 "secret"
)";
  struct Case {
    const char* what;
    const char* keys;
    bool opens;
  };
  const Case cases[] = {
      {"unknown user, data password", "EVE\nEnter\nX\nEnter\nclerk\nEnter\n", true},
      {"unknown user, wrong password", "EVE\nEnter\nX\nEnter\nclerc\nEnter\n", false},
      {"known user", "ADA\nEnter\nSECRET\nEnter\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    ASSERT_EQ(testing::create_database(dir.path(), "CLUB.STR", kUsers), "");
    add_passwords(dir.file("CLUB.STR"));
    const ProgramRun r = testing::run_program(
        testing::built_program("zq26yu"), {"/D=" + dir.path()},
        "Enter\n" + std::string(c.keys) + "<dump>\nF7\nF7\n", dir.path());
    ASSERT_GE(r.screens.size(), 1u) << r.standard_error;
    EXPECT_EQ(r.shows(0, "Users of the club"), c.opens) << r.row(0, 1);
  }
}

// A report's options changed without the master password are not
// stored: the question comes when the report is left. Key 9 of the
// options editor turns on the list-window fields of a report without a
// layout.
TEST(DatabasePasswords, ChangedReportOptionsNeedTheMasterPassword) {
  constexpr char kSchema[] = R"(panel 1 ITEMS.DAT "Items"
window 1 2 70 8
text
 Code  {1}
end
field 1 U6
index 1 keys 1
report 1 "Item list"
)";
  for (const bool right : {false, true}) {
    SCOPED_TRACE(right ? "master password" : "wrong password");
    TestDatabase db(kSchema);
    ASSERT_TRUE(db.created()) << db.error();
    add_passwords(db.file("DB.STR"), false);
    const std::string typed = right ? "boss" : "bo";
    const ProgramRun r = testing::run_program(
        testing::built_program("zq26yu"), {"/D=" + db.path()},
        "Enter\nEnter\nS-F7\nEnter\n9\nEscape\n" + typed + "\nEnter\nF7\nF7\n",
        db.path());
    ASSERT_GE(r.screens.size(), 1u) << r.standard_error;
    const std::string described = db.schema();
    EXPECT_EQ(described.find("report 1 \"Item list\" fields list") != std::string::npos,
              right)
        << described;
  }
}

constexpr char kNames[] = R"(panel 1 NAMES.DAT "Names"
window 1 2 70 12
text
 Name  {1}
 Note  {2}
end
field 1 U8 required
field 2 A20
index 1 keys 1
)";

// A database of three names with the master password "boss" and the
// data password "clerk": it opens with both locked, without a question.
void make_names_with_passwords(std::optional<TestDatabase>& db) {
  db.emplace(kNames);
  ASSERT_TRUE(db->created()) << db->error();
  db->work(
      TestDatabase::typed_pairs({{"a", "first"}, {"b", "second"}, {"c", "third"}}) +
      "F7\nF7\n");
  ASSERT_EQ(db->records().size(), 3u);
  add_passwords(db->file("DB.STR"));
}

bool never_shows_typed(const ProgramRun& r, const std::string& typed) {
  for (const auto& screen : r.screens)
    for (const std::string& row : screen)
      if (row.find(typed) != std::string::npos) return false;
  return true;
}

// The utilities (Shift+F6) and their settings menu (5) ask before they
// change anything: index maintenance for the data password, the
// character tables, the national settings and the stored clock setting
// for the master password. A refusal changes no file and opens no editor.
TEST(DatabasePasswords, TheUtilitiesAskBeforeTheyChangeAnything) {
  struct Case {
    const char* what;
    const char* keys;  // up to the password
    const char* typed;
    const char* editor;  // what the opened editor shows, or nullptr
    bool allowed;
    bool in_structure;  // what changes: the structure file, else the index file
  };
  const Case cases[] = {
      {"rebuilding, data password", "S-F6\n1\n2\n", "clerk", nullptr, true, false},
      {"rebuilding, wrong password", "S-F6\n1\n2\n", "clerc", nullptr, false, false},
      {"collating table, master password", "S-F6\n3\n", "boss", "Collating table", true,
       true},
      {"collating table, data password", "S-F6\n3\n", "clerk", "Collating table", false,
       true},
      {"upper-case table, master password", "S-F6\n4\n", "boss", "Upper-case table",
       true, true},
      {"upper-case table, wrong password", "S-F6\n4\n", "bos", "Upper-case table",
       false, true},
      {"national settings, wrong password", "S-F6\n2\n", "clerk", "Order of dates",
       false, true},
      {"letter tables, master password", "S-F6\n5\n3\n", "boss",
       "each letter types with Ctrl", true, true},
      {"letter tables, data password", "S-F6\n5\n3\n", "clerk",
       "each letter types with Ctrl", false, true},
      {"printer table, master password", "S-F6\n5\n6\n", "boss", "Printer table", true,
       true},
      {"printer table, wrong password", "S-F6\n5\n6\n", "boos", "Printer table", false,
       true},
      {"clock, master password", "S-F6\n5\n1\n", "boss", nullptr, true, true},
      {"clock, data password", "S-F6\n5\n1\n", "clerk", nullptr, false, true},
      {"fresh maintenance pass, data password", "S-F6\nB\n", "clerk", nullptr, true,
       false},
      {"fresh maintenance pass, wrong password", "S-F6\nB\n", "clerc", nullptr, false,
       false},
      {"applying a file, wrong password", "S-F6\n8\n", "clerc", nullptr, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<TestDatabase> db;
    ASSERT_NO_FATAL_FAILURE(make_names_with_passwords(db));
    const Bytes str = contents(db->file("DB.STR")), ind = contents(db->file("DB.IND"));
    // In an editor: the entry right of and below the first becomes 74,
    // saved with F7.
    const std::string edit =
        c.allowed && c.editor ? "Right\nDown\n7\n4\nEnter\nF7\n" : "";
    // 0 leaves the settings menu, then the utilities menu.
    const std::string leave =
        std::string_view(c.keys).starts_with("S-F6\n5\n") ? "0\n0\n" : "0\n";
    const ProgramRun r =
        db->work(std::string(c.keys) + "<dump>\n" + c.typed + "\nEnter\n<dump>\n" +
                 edit + "<dump>\n" + leave + "F7\nF7\n");
    ASSERT_GE(r.screens.size(), 3u) << r.standard_error;
    EXPECT_TRUE(r.shows(0, "Password: ----------")) << r.row(0, 1);
    EXPECT_TRUE(never_shows_typed(r, c.typed));
    if (c.editor) {
      EXPECT_EQ(r.shows(1, c.editor), c.allowed) << r.row(1, 1);
    }
    if (!c.allowed) {
      EXPECT_EQ(contents(db->file("DB.STR")), str) << "nothing stored";
      EXPECT_EQ(contents(db->file("DB.IND")), ind) << "no index rebuilt";
    } else if (c.in_structure) {
      EXPECT_NE(contents(db->file("DB.STR")), str) << "the change was stored";
    } else {
      EXPECT_NE(contents(db->file("DB.IND")), ind) << "the indexes were rebuilt";
    }
    EXPECT_EQ(db->problems(), std::vector<std::string>{});
  }
}

// A file's bytes without its change counter (bytes 16..19), which every
// opening's flush raises.
Bytes without_change_counter(Bytes file) {
  std::fill_n(file.begin() + 16, 4, 0);
  return file;
}

// The panel list's new-panel (r) and delete (Del) commands need the
// master password; a refusal leaves the structure file as it was.
TEST(DatabasePasswords, ThePanelListNeedsTheMasterPasswordToChangePanels) {
  constexpr char kTwoPanels[] = R"(panel 1 FIRST.DAT "First"
field 1 U8 at 0 0
panel 2 SECOND.DAT "Second"
field 1 U8 at 0 0
)";
  struct Case {
    const char* what;
    const char* command;  // the panel list's keys before the question
    const char* typed;
    const char* after;  // the keys after the question when it is answered
    bool changed;
  };
  const Case cases[] = {
      {"new panel, master password", "r\n", "boss", "NEW.DAT\nEnter\n", true},
      {"new panel, data password", "r\n", "clerk", "", false},
      {"delete, master password", "Down\nDC\n", "boss", "y\n", true},
      {"delete, wrong password", "Down\nDC\n", "bosss", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDatabase db(kTwoPanels);
    ASSERT_TRUE(db.created()) << db.error();
    add_passwords(db.file("DB.STR"));
    // The first opening completes the structure file.
    (void)testing::run_program(testing::built_program("zq26yu"), {"/D=" + db.path()},
                               "Enter\nF7\nF7\n", db.path());
    const Bytes before = without_change_counter(contents(db.file("DB.STR")));
    const std::string described = db.schema();
    const ProgramRun r = testing::run_program(
        testing::built_program("zq26yu"), {"/D=" + db.path()},
        "Enter\n<dump>\n" + std::string(c.command) + "<dump>\n" + c.typed +
            "\nEnter\n" + (c.changed ? c.after : "") + "<dump>\nF7\nF7\n",
        db.path());
    ASSERT_GE(r.screens.size(), 3u) << r.standard_error;
    EXPECT_TRUE(r.shows(1, "Password: ----------")) << r.row(1, 1);
    EXPECT_TRUE(never_shows_typed(r, c.typed));
    if (c.changed) {
      EXPECT_NE(db.schema(), described);
    } else {
      EXPECT_EQ(without_change_counter(contents(db.file("DB.STR"))), before)
          << "nothing written";
      EXPECT_TRUE(r.shows(2, "Second")) << "the panel list as it was";
    }
    EXPECT_EQ(db.problems(), std::vector<std::string>{});
  }
}

// "B" in the report list asks the master password as the body is opened
// for change, before anything is typed; refused, the body is only shown.
TEST(DatabasePasswords, OpeningAReportBodyForChangeAsksTheMasterPassword) {
  constexpr char kSchema[] = R"(panel 1 ITEMS.DAT "Items"
window 1 2 70 8
text
 Code  {1}
end
field 1 U6
index 1 keys 1
report 1 "Item list"
body
{record}{1 U6}
end
)";
  for (const bool right : {false, true}) {
    SCOPED_TRACE(right ? "master password" : "wrong password");
    TestDatabase db(kSchema);
    ASSERT_TRUE(db.created()) << db.error();
    add_passwords(db.file("DB.STR"), false);
    const std::string before = db.schema();
    const std::string typed = right ? "boss" : "boos";
    const ProgramRun r =
        db.work("S-F7\nb\n<dump>\n" + typed +
                "\nEnter\n<dump>\nC-Home\n'Hello body \nEscape\nEscape\nF7\n");
    ASSERT_GE(r.screens.size(), 2u) << r.standard_error;
    EXPECT_TRUE(r.shows(0, "Password: ----------")) << "asked before the editor opens";
    EXPECT_TRUE(never_shows_typed(r, typed));
    const std::string after = db.schema();
    EXPECT_EQ(after.find("Hello body") != std::string::npos, right) << after;
    if (!right) {
      EXPECT_EQ(after, before);
    }
    EXPECT_EQ(db.problems(), std::vector<std::string>{});
  }
}

TEST(DatabasePasswords, ADamagedRootFiveIsAnErrorAndOpensNothing) {
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  };
  const Case cases[] = {
      {"master count odd", 32 * 35 + 4, 7},
      {"data count beyond ten keys", 32 * 36 + 4, 40},
      {"level object cut short", 32 * 37 + 2, 100},
      {"array pointer past the file", 115, 0x7F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, Bytes> files = with_passwords(true);
    files["DB.STR"][c.at] = c.value;
    TestDatabase db(files);
    ASSERT_TRUE(db.created()) << db.error();
    const Bytes before = contents(db.file("DB.STR"));
    const ProgramRun r = open_with(db, "boss", "F7\nF7\n");
    ASSERT_GE(r.screens.size(), 1u) << r.standard_error;
    EXPECT_TRUE(r.shows(0, "188")) << r.row(0, 10);
    bool opened = false;
    for (size_t s = 0; s < r.screens.size(); ++s)
      opened = opened || at_panel_menu(r, s);
    EXPECT_FALSE(opened);
    EXPECT_EQ(contents(db.file("DB.STR")), before);
  }
}

}  // namespace
}  // namespace zq
