// The shared read lock per key in the record screen, counted through the
// file calls of the whole program (in this process, keys from a fake
// console): a move reads under one cycle of the lock, so that each key is
// one round trip to the lock on a network file system, not three; a store
// takes the write lock and reads on under one cycle after it.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/posix_env.h"
#include "runtime/program.h"
#include "testing/counting_env.h"
#include "testing/fake_console.h"
#include "testing/temp_dir.h"
#include "tests/program_runner.h"

namespace zq {
namespace {

using testing::CountingEnv;

constexpr KeyWord kEnter = 0x1C0D, kTab = 0x0F09, kBackTab = 0x0F00, kF7 = 0x4100;
constexpr KeyWord kPageUp = 0x4900, kPageDown = 0x5100;
// One cycle tests the writer's intent byte, then takes the lock byte.
constexpr uint64_t kLockRequestsPerCycle = 2;

// A console that notes how many lock requests the program had made when
// it took each key: the requests between two keys are the first key's.
class KeyMarkingConsole final : public Console {
 public:
  KeyMarkingConsole(testing::FakeConsole& keys, const CountingEnv& counted)
      : keys_(keys), counted_(counted) {}
  void present(const CellGrid& cells, const CursorState& cursor) override {
    keys_.present(cells, cursor);
  }
  void set_blink(bool on) override { keys_.set_blink(on); }
  bool key_waiting() override { return keys_.key_waiting(); }
  KeyWord peek_key() override { return keys_.peek_key(); }
  KeyWord take_key() override {
    locks_at_key.push_back(counted_.counts()[CountingEnv::kLock]);
    return keys_.take_key();
  }
  void wait_for_input(int timeout_ms) override { keys_.wait_for_input(timeout_ms); }
  uint8_t shift_flags() override { return keys_.shift_flags(); }
  void write_stdout(std::span<const uint8_t> bytes) override {
    keys_.write_stdout(bytes);
  }

  std::vector<uint64_t> locks_at_key;

 private:
  testing::FakeConsole& keys_;
  const CountingEnv& counted_;
};

// The program in `dir`, its files counted, its keys from the fake console.
class StationEnv final : public EnvWrapper {
 public:
  StationEnv(CountingEnv& counted, testing::ConsoleEnv& keys, const std::string& dir)
      : EnvWrapper(static_cast<Env&>(counted)),
        keys_(keys),
        console_(keys.fake(), counted),
        dir_(dir) {}
  Console& console() override { return console_; }
  BreakFlag& break_flag() override { return keys_.break_flag(); }
  Result<std::string> current_directory() override { return dir_; }
  std::string program_path() override { return dir_ + "/zq26yu"; }
  std::optional<std::string> get_variable(const std::string& name) override {
    if (name == "PATH") return std::string();
    return EnvWrapper::get_variable(name);
  }
  std::vector<std::string> environment() override { return {}; }
  KeyMarkingConsole& marks() { return console_; }

 private:
  testing::ConsoleEnv& keys_;
  KeyMarkingConsole console_;
  std::string dir_;
};

TEST(RecordScreenLocks, EveryMoveReadsUnderOneCycleOfTheReadLock) {
  testing::TempDir dir;
  ASSERT_EQ(testing::create_database(dir.path(), "DB.STR",
                                     "panel 1 ITEMS.DAT\ntext\n {1} {2}\nend\n"
                                     "field 1 G9999\nfield 2 A8\nindex 1 keys 1\n"),
            "");
  std::filesystem::copy_file(std::string(ZQ_BINARY_DIR) + "/src/runtime/ZQ.SYS",
                             dir.file("ZQ.SYS"));
  PosixEnv posix;
  CountingEnv counted(posix);
  testing::ConsoleEnv keys(posix);
  StationEnv env(counted, keys, dir.path());
  testing::FakeConsole& k = keys.fake();
  k.push_key(kEnter);  // the database
  k.push_key(kEnter);  // its panel
  for (int n = 1; n <= 5; ++n) {
    if (n > 1) {
      k.push_key(kPageDown);
      k.push_key(kBackTab);
    }
    k.push_text(std::to_string(n));
    k.push_key(kTab);
    k.push_text("R" + std::to_string(n));
    k.push_key(kF7);
  }
  for (int n = 0; n < 4; ++n) k.push_key(kPageUp);
  // The keys measured: each one's requests run until the next key taken.
  const std::vector<std::pair<KeyWord, const char*>> moves = {
      {kPageDown, "PgDn"}, {kPageDown, "PgDn"}, {kPageUp, "PgUp"},
      {kTab, "Tab"},       {kBackTab, "BTab"},
  };
  for (const auto& [key, name] : moves) k.push_key(key);
  k.push_key(kF7);
  k.push_key(kF7);
  {
    Program program(env, ProgramOptions{});
    program.run({"/D=" + dir.path()});
  }
  EXPECT_EQ(k.keys_left(), 0u);
  // Counted from the end: the two F7 that leave the panel and the list
  // follow the measured keys.
  const std::vector<uint64_t>& at = env.marks().locks_at_key;
  ASSERT_GE(at.size(), moves.size() + 2);
  const size_t start = at.size() - (moves.size() + 2);
  for (size_t i = 0; i < moves.size(); ++i) {
    EXPECT_EQ(at[start + i + 1] - at[start + i], kLockRequestsPerCycle)
        << moves[i].second;
  }
  // The F7 that stored the fifth record (before the four PgUp): the
  // write lock, the cycle under which the typed value was drawn, and one
  // cycle for what follows the store up to the next key.
  ASSERT_GE(start, 5u);
  EXPECT_EQ(at[start - 4] - at[start - 5], 1 + 2 * kLockRequestsPerCycle) << "F7 storing";
}

}  // namespace
}  // namespace zq
