// Opening databases through the real program: the list, a new database,
// refused and read-only structure files, missing companion files, and a
// structure file another program holds.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/posix_file.h"
#include "testing/temp_dir.h"
#include "tests/program_runner.h"

namespace zq {
namespace {

// The conversion makes each byte unsigned, so the tests can compare and patch header bytes as
// plain numbers; 0xFF reads as 255 even where char is signed.
std::vector<uint8_t> read_bytes(const std::string& path) {
  const std::string bytes = testing::read_file(path);
  return {bytes.begin(), bytes.end()};
}

// GoogleTest builds a new fixture for each test, so every test starts with its own directory and
// can damage the files in it without affecting the others.
class DatabaseOpen : public ::testing::Test {
 protected:
  // Returns void because ASSERT_EQ needs that. A failed assertion leaves only this helper, and the
  // calling test still goes on to its next line.
  void make_demo(const std::string& name = "SHOP.STR") {
    ASSERT_EQ(testing::create_database(dir_.path(), name, testing::demo_schema()), "");
  }
  // The file name is fixed, so tests using this helper must refer to STOCK.STR and STOCK.IND.
  void make_from(const std::string& schema) {
    ASSERT_EQ(testing::create_database(dir_.path(), "STOCK.STR", schema), "");
  }
  // zqtool check finds no problem.
  bool check(const std::string& name) {
    testing::ProgramRun r = testing::run_program(testing::built_program("zqtool"),
                                                 {"check", dir_.file(name)}, "", dir_.path());
    return r.exit_code == 0;
  }
  // Each "<dump>" in the keys adds one screen to the result, and shows(0, ...) looks at the first
  // of them. The directory option goes in front of the given arguments: {"shop"} becomes
  // "/D=<directory>", "shop".
  testing::ProgramRun run(const std::string& keys, std::vector<std::string> args = {}) {
    args.insert(args.begin(), "/D=" + dir_.path());
    return testing::run_program(testing::built_program("zq26yu"), args, keys, dir_.path());
  }
  testing::TempDir dir_;
};

TEST_F(DatabaseOpen, OneCreatesADatabaseThatThenOpens) {
  testing::ProgramRun r = run("1\n<dump>\nnewbase\nEnter\n<dump>\nx\nF7\n");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_TRUE(r.shows(0, "New database"));
  const std::string path = dir_.file("NEWBASE.STR");
  ASSERT_TRUE(std::filesystem::exists(path)) << "typed in lower case, stored in upper case";
  const std::vector<uint8_t> head = read_bytes(path);
  // Guards the fixed offsets read below, the highest of which is 11.
  ASSERT_GE(head.size(), 32u);
  // The end iterator is exclusive, so this takes bytes 1, 2 and 3 and leaves byte 0 out.
  EXPECT_EQ(std::string(head.begin() + 1, head.begin() + 4), "KZT");
  EXPECT_EQ(head[11], 3) << "minor version 3";
  EXPECT_TRUE(std::filesystem::exists(dir_.file("NEWBASE.TXX"))) << "companions follow on open";
  EXPECT_TRUE(std::filesystem::exists(dir_.file("NEWBASE.IND")));
  // It opened: the panel menu of an empty database asks for its first panel.
  EXPECT_TRUE(r.shows(1, "Type the name of the new panel's data file")) << "screen 32";
}

TEST_F(DatabaseOpen, ANameThatExistsIsRefusedWithItsScreen) {
  make_demo();
  // The name is typed without its extension, yet it must collide with SHOP.STR.
  testing::ProgramRun r = run("1\nSHOP\nEnter\n<dump>\nx\nEscape\nF7\n");
  EXPECT_TRUE(r.shows(0, "A database of that name already exists."));
}

TEST_F(DatabaseOpen, AVersionFiveStructureFileIsRefused) {
  make_demo();
  std::vector<uint8_t> bytes = read_bytes(dir_.file("SHOP.STR"));
  // Byte 11 is the minor version, which is 3 in a newly created database. Only this byte changes,
  // so a refusal can come from nothing else.
  bytes[11] = 5;
  std::ofstream(dir_.file("SHOP.STR"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  testing::ProgramRun r = run("Enter\n<dump>\nx\n<dump>\nF7\n");
  EXPECT_TRUE(r.shows(0, "This file is not a ZQ database.")) << "short text 148";
  EXPECT_TRUE(r.shows(1, "Directory:")) << "back at the list";
}

TEST_F(DatabaseOpen, AMissingTextFileIsOfferedAndCreated) {
  make_demo();
  std::filesystem::remove(dir_.file("SHOP.TXX"));
  // The dump comes before the "1" that answers the question, so screen 0 is the question itself
  // and the file check afterwards shows the effect of the answer.
  testing::ProgramRun r = run("Enter\n<dump>\n1\nx\nF7\n");
  EXPECT_TRUE(r.shows(0, "The text file of this database cannot be found.")) << "screen 178";
  EXPECT_TRUE(std::filesystem::exists(dir_.file("SHOP.TXX")));
}

TEST_F(DatabaseOpen, AMissingIndexFileGivenUpKeepsTheDatabaseClosed) {
  make_demo();
  std::filesystem::remove(dir_.file("SHOP.IND"));
  // "0" declines. The second dump then has to show the list again, and the file must still be
  // absent after the program has ended.
  testing::ProgramRun r = run("Enter\n<dump>\n0\n<dump>\nF7\n");
  EXPECT_TRUE(r.shows(0, "The index file of this database cannot be found.")) << "screen 88";
  EXPECT_TRUE(r.shows(1, "Directory:"));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("SHOP.IND")));
}

// A database whose records are in its indexes; `zqtool check` finds
// every one of them there.
constexpr char kStock[] = R"(panel 1 STOCK.DAT "Stock"
field 1 U6 at 0 0
field 2 A20 at 0 1
index 1 keys 1
index 2 keys 2 1
record 1 "B7" 2 "bolts"
record 1 "A1" 2 "nuts"
record 1 "C3" 2 "washers"
)";

TEST_F(DatabaseOpen, AMissingIndexFileIsCreatedAndFilled) {
  // Field 1 of the stored records runs B7, A1, C3, which is sorted in neither direction, so index
  // 1 cannot be right merely by following record order.
  make_from(kStock);
  std::filesystem::remove(dir_.file("STOCK.IND"));
  testing::ProgramRun r = run("Enter\n1\n<dump>\nF7\nF7\n");
  EXPECT_TRUE(r.shows(0, "Stock")) << "opened: the panel menu";
  EXPECT_TRUE(check("STOCK.STR")) << "the full pass put every record into both indexes";
}

TEST_F(DatabaseOpen, AnUnfinishedMaintenancePassIsAskedForAndFinished) {
  make_from(kStock);
  // Byte 35 of the index file marks a maintenance pass as unfinished when it is 1; a finished pass
  // leaves 0. The file is rewritten whole at its old length, with every other byte kept.
  auto set_marker = [&](uint8_t value) {
    std::vector<uint8_t> bytes = read_bytes(dir_.file("STOCK.IND"));
    bytes[35] = value;
    std::ofstream(dir_.file("STOCK.IND"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  set_marker(1);
  testing::ProgramRun no = run("Enter\n<dump>\nn\n<dump>\nF7\n");
  EXPECT_TRUE(no.shows(0, "did not finish")) << "screen 268";
  EXPECT_TRUE(no.shows(1, "Directory:")) << "no: the database stays closed";
  // The refusal must leave the marker in place. The second run relies on this, since the marker is
  // not set again before it.
  EXPECT_EQ(read_bytes(dir_.file("STOCK.IND"))[35], 1);

  testing::ProgramRun yes = run("Enter\ny\n<dump>\nF7\nF7\n");
  EXPECT_TRUE(yes.shows(0, "Stock")) << "yes: the pass runs and the database opens";
  EXPECT_EQ(read_bytes(dir_.file("STOCK.IND"))[35], 0) << "the pass is finished";
  EXPECT_TRUE(check("STOCK.STR"));
}

TEST_F(DatabaseOpen, ACommandLineNameOpensDirectly) {
  make_demo();
  // No Enter is sent to pick from the list; the first dump is taken straight after the start. The
  // lower-case name without extension has to find SHOP.STR.
  testing::ProgramRun r = run("<dump>\nx\nF7\n", {"shop"});
  EXPECT_TRUE(r.shows(0, "Choose a panel")) << "straight to the panel menu";
  EXPECT_TRUE(r.shows(0, "Customers"));
}

TEST_F(DatabaseOpen, AReadOnlyDatabaseOpensAndLocksNewDatabases) {
  make_demo();
  const std::string path = dir_.file("SHOP.STR");
  // Permission bits do not stop root from writing, so under root the file is made immutable
  // instead, which not every file system supports.
  const bool root = geteuid() == 0;
  if (root) {
    if (std::system(("chattr +i " + path + " 2>/dev/null").c_str()) != 0) {
      GTEST_SKIP() << "the file system keeps no immutable flag";
    }
  } else {
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  }
  // Opens (read-only), then back at the list "1" does nothing.
  testing::ProgramRun r = run("Enter\n<dump>\nF7\n1\n<dump>\nF7\n");
  // Cleared before the first assertion that could leave the test, because an immutable file cannot
  // be deleted with the temporary directory, even by root.
  if (root) std::system(("chattr -i " + path).c_str());
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_TRUE(r.shows(0, "Choose a panel")) << "the database opened";
  EXPECT_TRUE(r.shows(1, "Directory:")) << "back at the list";
  EXPECT_FALSE(r.shows(1, "New database")) << "1 is locked after a read-only open";
  EXPECT_FALSE(std::filesystem::exists(dir_.file("X.STR")));
}

TEST_F(DatabaseOpen, AFileHeldExclusivelyIsWaitedFor) {
  make_demo();
  // The pipe carries one byte from the child to say that it now holds the file.
  int released[2];
  ASSERT_EQ(pipe(released), 0);
  pid_t holder = fork();
  if (holder == 0) {
    // The child keeps f until it exits, and its exit is what releases the file. It leaves through
    // _exit so that it runs none of the test program's exit handlers and flushes no output buffers
    // copied by fork.
    auto f = open_posix_file(dir_.file("SHOP.STR"),
                             {Access::kReadWrite, Sharing::kDenyAll, Disposition::kOpenExisting, false});
    if (!f) _exit(1);
    char c = 0;
    if (write(released[1], &c, 1) != 1) _exit(1);
    // Held through the program's first try, let go before its second.
    usleep(3'000'000);
    _exit(0);
  }
  char c;
  // Blocks until the child's byte arrives, so the program cannot start before the file is held.
  ASSERT_EQ(read(released[0], &c, 1), 1);
  testing::ProgramRun r = run("Enter\n<dump>\nx\nF7\n");
  // Reaps the child, so no process of this test outlives it.
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(r.shows(0, "Choose a panel")) << "opened after the wait";
  close(released[0]);
  close(released[1]);
}

// Opening a FIFO for reading normally blocks until a writer appears. The deadline turns such a
// wait into a timed_out failure instead of a test run that hangs.
TEST_F(DatabaseOpen, AFifoInPlaceOfADatabaseFileIsRefusedWithoutWaiting) {
  constexpr int kDeadlineSeconds = 20;
  struct Case {
    std::string file;  // replaced by a FIFO that nobody writes
    std::string keys;
    std::string shown;
    std::vector<std::vector<std::string>> failing_tools;  // each reads the file
  };
  // The structure file is met on opening the database, the data file only on opening its panel,
  // hence the second Enter in the second case. "describe" is listed for the structure file alone.
  const Case cases[] = {
      {"SHOP.STR",
       "Enter\n<dump>\nx\nF7\n",
       "The database cannot be opened.",
       {{"check", "SHOP.STR"}, {"describe", "SHOP.STR"}, {"dump", "SHOP.STR", "1"}}},
      {"CUSTOMER.DAT",
       "Enter\nEnter\n<dump>\nx\nF7\nF7\n",
       "Disk read error 5",
       {{"check", "SHOP.STR"}, {"dump", "SHOP.STR", "1"}}},
  };
  for (const Case& c : cases) {
    make_demo();
    std::filesystem::remove(dir_.file(c.file));
    // mkfifo fails if the path exists, so the regular file has to be removed first.
    ASSERT_EQ(mkfifo(dir_.file(c.file).c_str(), 0600), 0);

    // Called directly because run() has no parameter for a deadline.
    testing::ProgramRun r =
        testing::run_program(testing::built_program("zq26yu"), {"/D=" + dir_.path()},
                             c.keys, dir_.path(), {}, kDeadlineSeconds);
    EXPECT_FALSE(r.timed_out) << c.file;
    EXPECT_TRUE(r.shows(0, c.shown)) << c.file;
    for (const std::vector<std::string>& args : c.failing_tools) {
      testing::ProgramRun t =
          testing::run_program(testing::built_program("zqtool"), args, "", dir_.path(),
                               {}, kDeadlineSeconds);
      EXPECT_FALSE(t.timed_out) << c.file << " " << args[0];
      EXPECT_NE(t.exit_code, 0) << c.file << " " << args[0];
    }
    // Empties the directory, FIFO included, so that the next case builds its demo from nothing.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      std::filesystem::remove(entry.path());
    }
  }
}

TEST(DataFileNames, ANameLeavingTheDatabasesDirectoryIsRefused) {
  testing::TempDir root;
  // The database sits one level below the temporary root, so a file that escaped through ".." or
  // the absolute path would land in the root, where the test can look for it.
  const std::string db = root.file("db");
  std::filesystem::create_directory(db);
  for (const std::string& stored :
       {std::string("..\\OUT1.DAT"), root.file("ABS.DAT")}) {
    // zqtool create refuses such a name, so the database is made with a
    // placeholder of the same length that is then overwritten in place.
    const std::string placeholder = std::string(stored.size() - 4, 'Q') + ".DAT";
    // "..\OUT1.DAT" has 11 characters, so its placeholder is seven Q and ".DAT", also 11. Equal
    // length keeps everything behind the name at its old offset in the structure file.
    ASSERT_EQ(testing::create_database(
                  db, "SHOP.STR",
                  "panel 1 " + placeholder + " \"Items\"\nfield 1 A8 at 0 0\n"),
              "");
    std::string bytes = testing::read_file(db + "/SHOP.STR");
    const size_t at = bytes.find(placeholder);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, stored.size(), stored);
    // The stream is a temporary, closed at the end of this statement, so the patched bytes are
    // written out before the program starts.
    std::ofstream(db + "/SHOP.STR", std::ios::binary) << bytes;

    testing::ProgramRun r =
        testing::run_program(testing::built_program("zq26yu"), {"/D=" + db},
                             "Enter\nEnter\n<dump>\nx\nF7\n", db);
    // The refusal is reported on the screen and the program still ends normally, unlike the tools
    // below, which must exit with 1.
    EXPECT_EQ(r.exit_code, 0) << stored;
    EXPECT_TRUE(r.shows(0, "A data file outside the database's directory: " + stored))
        << stored;
    EXPECT_TRUE(r.shows(0, "Error number: 115")) << stored;

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check", "SHOP.STR"}, {"dump", "SHOP.STR", "1"}}) {
      testing::ProgramRun tool =
          testing::run_program(testing::built_program("zqtool"), args, "", db);
      EXPECT_EQ(tool.exit_code, 1) << stored << " " << args[0];
    }
    // Both names are looked for in each round, whichever one was stored.
    for (const char* outside : {"OUT1.DAT", "ABS.DAT"}) {
      EXPECT_FALSE(std::filesystem::exists(root.file(outside))) << stored;
    }
    // The next name reuses SHOP.STR, so the directory is emptied first.
    for (const auto& entry : std::filesystem::directory_iterator(db)) {
      std::filesystem::remove(entry.path());
    }
  }
}

}  // namespace
}  // namespace zq
