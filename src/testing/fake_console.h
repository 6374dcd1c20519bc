// A console for tests: keys are queued by the test, frames are kept.

#ifndef ZQ_TESTING_FAKE_CONSOLE_H_
#define ZQ_TESTING_FAKE_CONSOLE_H_

#include <deque>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/env.h"

namespace zq::testing {

// A test queues keys up front, runs the code under test, and then reads back the last frame, the
// standard output text and the number of presents. Nothing here blocks or draws.
class FakeConsole final : public Console {
 public:
  explicit FakeConsole(BreakFlag& break_flag) : break_flag_(break_flag) {}

  // Each frame replaces the one before, so only the latest can be examined.
  void present(const CellGrid& cells, const CursorState& cursor) override {
    frame_ = cells;
    cursor_ = cursor;
    ++presents_;
  }
  void set_blink(bool on) override { blink_ = on; }
  bool key_waiting() override { return !keys_.empty(); }
  // Like take_key, this needs key_waiting to be true first, since front() of an empty deque is
  // undefined.
  KeyWord peek_key() override { return keys_.front(); }
  KeyWord take_key() override {
    KeyWord k = keys_.front();
    keys_.pop_front();
    return k;
  }
  // Keys pushed with push_late_key arrive at the next wait; with no keys
  // left at all the input counts as closed.
  void wait_for_input(int) override {
    // All late keys arrive together, even if earlier keys are still queued. The wait returns at
    // once and ignores its argument.
    if (!late_keys_.empty()) {
      keys_.insert(keys_.end(), late_keys_.begin(), late_keys_.end());
      late_keys_.clear();
    } else if (keys_.empty()) {
      // Raising the break lets a loop that waits for keys end, where it might otherwise spin
      // forever in a test.
      break_flag_.raise();
    }
  }
  uint8_t shift_flags() override { return flags_; }
  void write_stdout(std::span<const uint8_t> bytes) override {
    stdout_.append(bytes.begin(), bytes.end());
  }

  void push_key(KeyWord k) { keys_.push_back(k); }
  void push_late_key(KeyWord k) { late_keys_.push_back(k); }
  void push_text(const std::string& text) {
    // The inner cast keeps characters above 127 from being widened as negative numbers where char
    // is signed.
    for (char c : text) keys_.push_back(static_cast<KeyWord>(static_cast<uint8_t>(c)));
  }
  void set_flags(uint8_t flags) { flags_ = flags; }
  size_t keys_left() const { return keys_.size(); }
  const CellGrid& frame() const { return frame_; }
  // Rows count from 0, and the result has kScreenColumns characters, trailing blanks included.
  std::string row(int r) const {
    std::string out;
    for (int c = 0; c < kScreenColumns; ++c) out += static_cast<char>(frame_[r * kScreenColumns + c].ch);
    return out;
  }
  const std::string& stdout_text() const { return stdout_; }
  bool blink() const { return blink_; }
  int presents() const { return presents_; }

 private:
  BreakFlag& break_flag_;
  std::deque<KeyWord> keys_;
  std::deque<KeyWord> late_keys_;
  CellGrid frame_{};
  CursorState cursor_{};
  uint8_t flags_ = kNumLockFlag;
  std::string stdout_;
  bool blink_ = true;
  int presents_ = 0;
};

// The real file system and clock, with the fake console.
class ConsoleEnv final : public EnvWrapper {
 public:
  explicit ConsoleEnv(Env& target) : EnvWrapper(target), console_(flag_) {}
  Console& console() override { return console_; }
  BreakFlag& break_flag() override { return flag_; }
  FakeConsole& fake() { return console_; }

 private:
  // Declared before console_, which keeps a reference to it, so the flag is built first and
  // destroyed last.
  BreakFlag flag_;
  FakeConsole console_;
};

}  // namespace zq::testing

#endif  // ZQ_TESTING_FAKE_CONSOLE_H_
