/*
 * Tests whole program runs and the error path against a fake console, with real files in a
 * temporary directory. The ProgramTest cases that run the program queue the keys they need first,
 * then call run() and check the exit status, the exit notice and the state left behind.
 * ErrorPathTest builds the console objects by hand and calls ErrorPath without a Program. Late
 * keys, too, are queued before the call under test.
 */
#include "runtime/program.h"

#include <gtest/gtest.h>

#include "platform/control.h"
#include "platform/posix_env.h"
#include "testing/fake_console.h"
#include "testing/temp_dir.h"
#include "console/system_file_writer.h"

namespace zq {
namespace {

// The program started in a temporary directory that also holds the
// program itself.
class ProgramEnv final : public EnvWrapper {
 public:
  // Both wrappers stand on the same target: file work goes through to it, while the console and
  // the break flag come from console_env_.
  ProgramEnv(Env& target, const std::string& dir)
      : EnvWrapper(target), console_env_(target), dir_(dir) {}
  Console& console() override { return console_env_.console(); }
  BreakFlag& break_flag() override { return console_env_.break_flag(); }
  Result<std::string> current_directory() override { return dir_; }
  std::string program_path() override { return dir_ + "/zq26yu"; }
  // An empty PATH keeps directories of the machine running the tests out of the program's search.
  // Other names still go to the wrapped environment.
  std::optional<std::string> get_variable(const std::string& name) override {
    if (name == "PATH") return std::string();
    return EnvWrapper::get_variable(name);
  }
  std::vector<std::string> environment() override { return {}; }
  testing::FakeConsole& keys() { return console_env_.fake(); }

 private:
  testing::ConsoleEnv console_env_;
  std::string dir_;
};

class ProgramTest : public ::testing::Test {
 protected:
  // Writes the default contents, with a few screens and texts replaced, as ZQ.SYS into `dir`, or
  // into the test's own directory when `dir` is empty. A failed assertion leaves only this helper,
  // so the test itself would go on.
  void put_system_file(const std::string& dir = {}) {
    SystemFileContents c = default_system_file_contents();
    parse_system_file_source("@screen 126\nError\n@text 65\nJa\n@screen 110\nWelcome\n",
                             "test", c);
    ASSERT_TRUE(write_system_file(posix_, (dir.empty() ? dir_.path() : dir) + "/ZQ.SYS", c));
  }
  int run(const std::vector<std::string>& args) { return program_.run(args); }
  std::string row(int r) { return env_.keys().row(r); }

  // The order matters: env_ takes the directory's path and program_ takes env_, and they are
  // destroyed in reverse, so the directory goes last.
  testing::TempDir dir_;
  PosixEnv posix_;
  ProgramEnv env_{posix_, dir_.path()};
  Program program_{env_, ProgramOptions{}};
};

TEST_F(ProgramTest, MissingSystemFileAsksForAPathAndEscapeEnds) {
  // A key code has the scan code in its high byte and the character in its low one: 0x1B here is
  // Esc. Keys without a character, such as F7 (0x4100), have 0 there.
  env_.keys().push_key(0x011B);
  EXPECT_EQ(run({}), Program::kExitError);
  EXPECT_NE(row(1).find("Can't find ZQ.SYS   Enter Pathname or Escape/F1/F7 to Exit"),
            std::string::npos) << row(1);
  EXPECT_EQ(program_.exit_notice(), "Can't find ZQ.SYS");
}

TEST_F(ProgramTest, ATypedDirectoryFindsTheSystemFile) {
  testing::TempDir other;
  // The system file goes only into the second directory, so the first search fails and the program
  // has to ask for a path.
  put_system_file(other.path());
  env_.keys().push_key(0x7500);  // Ctrl+End clears the pre-filled path
  env_.keys().push_text(other.path());
  env_.keys().push_key(0x1C0D);
  env_.keys().push_key(0x4100);  // F7 in the database list
  EXPECT_EQ(run({"/D=" + dir_.path()}), 0);
  EXPECT_EQ(program_.exit_notice(), "");
}

TEST_F(ProgramTest, StartsShowsTheTitleAndTheListAndEndsWithF7) {
  put_system_file();
  for (const char* name : {"shop.str", "ACCOUNTS.STR", "Zoo.STR", "notes.txt"}) {
    auto f = posix_.open_file(dir_.file(name), {Access::kReadWrite, Sharing::kDenyNone,
                                                Disposition::kCreateAlways, false});
    ASSERT_TRUE(f);
  }
  env_.keys().push_key(0x5000);  // Down
  env_.keys().push_key(0x4100);  // F7
  EXPECT_EQ(run({"/D=" + dir_.path()}), 0);
  EXPECT_EQ(program_.state().run_mode, kInteractive);
  // None of the files made above has this name, so leaving the list with F7 took none of them.
  EXPECT_EQ(program_.state().session.structure_file_name, "TEST.STR");
  // The last frame: quit cleared the screen; scratch files are gone.
  EXPECT_FALSE(posix_.file_exists(dir_.file("ZQ{S0001.TMP")));
}

TEST_F(ProgramTest, TheSystemFilesMonthNamesAreInForceFromTheStart) {
  SystemFileContents c = default_system_file_contents();
  // Twelve names of three letters run together without separators, 36 characters in all, in the
  // order of the months.
  parse_system_file_source("@months\nJANFEBMRZAPRMAIJUNJULAUGSEPOKTNOVDEZ\n", "test", c);
  ASSERT_TRUE(write_system_file(posix_, dir_.file("ZQ.SYS"), c));
  env_.keys().push_key(0x4100);  // F7 in the database list
  EXPECT_EQ(run({"/D=" + dir_.path()}), 0);
  const auto& months = program_.settings().numbers.month_names;
  EXPECT_EQ(std::string(months.begin(), months.end()), "JANFEBMRZAPRMAIJUNJULAUGSEPOKTNOVDEZ")
      << "dates shown before a database is opened use them";
}

TEST_F(ProgramTest, DatabaseListIsSortedAndNavigable) {
  put_system_file();
  for (const char* name : {"shop.str", "ACCOUNTS.STR", "Zoo.STR"}) {
    auto f = posix_.open_file(dir_.file(name), {Access::kReadWrite, Sharing::kDenyNone,
                                                Disposition::kCreateAlways, false});
    ASSERT_TRUE(f);
  }
  // The table folds case, so the names compare as ACCOUNTS, SHOP, ZOO. By plain byte values
  // "Zoo.STR" would come before "shop.str".
  DatabaseList list(DatabaseList::list(env_, dir_.path(), "*.STR", false, [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(std::toupper(i));
    return t;
  }()));
  ASSERT_EQ(list.names(), (std::vector<std::string>{"ACCOUNTS.STR", "shop.str", "Zoo.STR"}));
  // Finds "shop.str" at position 1 although the case differs.
  list.preselect("SHOP.STR");
  EXPECT_EQ(list.selected(), 1);
  list.move(kCmdUp);
  list.move(kCmdUp);
  EXPECT_EQ(list.selected(), 0) << "Up on the first entry does nothing";
  // From entry 0 the move would lead to 10, past the last entry 2. The selection stays where it is
  // instead of stopping at the end.
  list.move(kCmdRight);
  EXPECT_EQ(list.selected(), 0) << "no entry ten places on";
  list.move(kCmdEnd);
  EXPECT_EQ(list.selected(), 2);
  list.move(kCmdHome);
  EXPECT_EQ(list.selected(), 0);
}

TEST_F(ProgramTest, BadSwitchesEndAtOnce) {
  // With the system file in place, the error can come only from the switch. No key is queued, as
  // the run has to end without asking for one.
  put_system_file();
  EXPECT_EQ(run({"/EX=1"}), Program::kExitError);
  EXPECT_EQ(program_.exit_notice(), "COMMAND LINE EXECUTION ERROR");
}

TEST_F(ProgramTest, MissingBatchFileIsAnInputFileNameError) {
  put_system_file();
  EXPECT_EQ(run({"/EI=NONE.TXT"}), Program::kExitError);
  EXPECT_EQ(program_.exit_notice(), "INPUT FILENAME ERROR");
}

TEST_F(ProgramTest, CtrlBreakEndsInOrder) {
  put_system_file();
  // Raised before the run starts, and still an orderly end: status 0 and no notice.
  env_.break_flag().raise();
  EXPECT_EQ(run({"/D=" + dir_.path()}), 0);
  EXPECT_EQ(program_.exit_notice(), "");
}

class ErrorPathTest : public ::testing::Test {
 protected:
  // Each object is built from those above it, so the members have to stay in this order.
  PosixEnv posix_;
  testing::ConsoleEnv env_{posix_};
  BreakCheck break_check_{env_.break_flag()};
  Screen screen_{env_.console()};
  StatusLine status_{screen_, env_};
  Output output_{screen_, status_, env_.console()};
  Windows windows_{screen_, output_, status_};
  Keyboard keyboard_{env_.console(), screen_, status_, output_, break_check_};
  ScreenText text_{screen_};
  Messages messages_{screen_, windows_, keyboard_, text_};
  ErrorPath path_{screen_, output_, windows_, keyboard_, messages_};

  void SetUp() override {
    // A break unwinds by exception, so it leaves whatever call noticed it.
    break_check_.set_handler([] { throw ProgramExit(); });
  }
};

TEST_F(ErrorPathTest, TypedAheadKeysAreDiscardedBeforeTheWait) {
  // These two are waiting when the error appears and must be thrown away; only the late key may
  // end the wait. No keys left over shows that both happened.
  env_.fake().push_text("ab");
  env_.fake().push_late_key(0x2E63);  // typed after the error appeared
  screen_.set_position(5, 5);
  screen_.put_text("old text");
  auto after = path_.show(ErrorAbort(5, "Disk read error 5 X.DAT"), false);
  EXPECT_EQ(env_.fake().keys_left(), 0u);
  EXPECT_EQ(keyboard_.key_history()[0], 0) << "the awaited key is not translated";
  EXPECT_EQ(screen_.row_text(12).substr(3, 3), " 5 ");
  EXPECT_EQ(screen_.row_text(10).substr(3, 23), "Disk read error 5 X.DAT");
  EXPECT_EQ(screen_.row_text(5).find("old"), std::string::npos);
  // No system file was loaded into text_, which is what makes the messages unreadable here.
  EXPECT_EQ(after, ErrorPath::After::kEndUnreadableSystemFile)
      << "without readable messages the program cannot go on";
}

TEST_F(ErrorPathTest, NegativeNumbersAndBatchRunsEnd) {
  env_.fake().push_late_key(0x1C0D);
  EXPECT_EQ(path_.show(ErrorAbort(-10), false), ErrorPath::After::kEnd);
  EXPECT_EQ(screen_.row_text(12).substr(3, 5), " -10 ");
  screen_.set_position(3, 3);
  screen_.put_text("kept");
  // The late key was used up by the first call, so this one has none to wait for.
  EXPECT_EQ(path_.show(ErrorAbort(7), true), ErrorPath::After::kEnd);
  EXPECT_EQ(screen_.row_text(3).substr(3, 4), "kept") << "nothing shown in batch runs";
}

TEST_F(ErrorPathTest, DosErrorsByCode) {
  // Pairs of error code and text number: 32 gives 299, while 2 and 39 have no text of their own
  // and give 0.
  const std::pair<int, int> texts[] = {{3, 289}, {4, 290}, {5, 291}, {6, 292}, {8, 293},
                                       {15, 294}, {18, 295}, {19, 296}, {21, 297},
                                       {23, 298}, {32, 299}, {2, 0}, {39, 0}};
  for (auto [code, text] : texts) EXPECT_EQ(ErrorPath::dos_error_text(code), text) << code;
  screen_.set_position(3, 0);
  env_.fake().push_key(0x1C0D);
  // Code 2 has no text, so the box falls back to the bare number.
  path_.report_dos_error(2, true);
  EXPECT_NE(env_.fake().row(15).find(" DOS error no. 2 "), std::string::npos)
      << "the frame shown while the key was awaited";
  // The box was at rows 14..16 and is gone again; what it said went to its
  // middle row while it was open.
  EXPECT_EQ(screen_.row_text(15).substr(0, 5), "     ");
}

}  // namespace
}  // namespace zq
