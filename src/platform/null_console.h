// A console without a screen or a keyboard, for tools and tests that never
// ask for keys. Waiting for a key raises the break flag, as a closed input
// does on a terminal, so a program ends in order instead of hanging.

#ifndef ZQ_PLATFORM_NULL_CONSOLE_H_
#define ZQ_PLATFORM_NULL_CONSOLE_H_

#include "platform/console.h"
#include "platform/env.h"

namespace zq {

class NullConsole final : public Console {
 public:
  explicit NullConsole(BreakFlag& break_flag) : break_flag_(break_flag) {}

  void present(const CellGrid& cells, const CursorState& cursor) override {
    last_cells_ = cells;
    last_cursor_ = cursor;
  }
  void set_blink(bool) override {}
  bool key_waiting() override { return false; }
  KeyWord peek_key() override { return 0; }
  KeyWord take_key() override { return 0; }
  void wait_for_input(int) override { break_flag_.raise(); }
  uint8_t shift_flags() override { return kNumLockFlag; }
  void write_stdout(std::span<const uint8_t>) override {}

  const CellGrid& last_cells() const { return last_cells_; }
  const CursorState& last_cursor() const { return last_cursor_; }

 private:
  BreakFlag& break_flag_;
  CellGrid last_cells_{};
  CursorState last_cursor_{};
};

}  // namespace zq

#endif  // ZQ_PLATFORM_NULL_CONSOLE_H_
