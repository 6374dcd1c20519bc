/*
 * Draws the clock and lock-key words on row 0 and redraws a part only when its value differs from
 * the one last drawn. update() samples the time and shift flags, compares them with the shown_
 * fields and calls the two draw methods. Those move the screen's write offset, so update() saves
 * it first and restores it last.
 */
#include "console/status_line.h"

#include <algorithm>
#include <cstring>

namespace zq {
namespace {

constexpr char kTemplate[] = "  /  /      :  ";
constexpr char kLockWords[] = "CapsNum Scroll";
constexpr uint8_t kRule = 0xC4;

void put_two_digits(Screen& screen, int row, int col, int value) {
  screen.set_position(row, col);
  screen.put_char(static_cast<uint8_t>('0' + (value / 10) % 10));
  screen.put_char(static_cast<uint8_t>('0' + value % 10));
}

}  // namespace

// The index n of the code is the recipe: n % 4 left rotations of year, month, day, then a swap of
// the first two when n is 4 or more. Code 1 has n = 5: one rotation gives {1, 2, 0} and the swap
// {2, 1, 0}, day first. An unknown code takes n = 1: month, day, year.
std::array<int, 3> date_field_order(uint8_t code) {
  static constexpr uint8_t kCodes[] = {6, 7, 5, 8, 2, 1, 3};
  const uint8_t* found = std::find(std::begin(kCodes), std::end(kCodes), code);
  int n = found == std::end(kCodes) ? 1 : static_cast<int>(found - kCodes);
  std::array<int, 3> order = {0, 1, 2};
  for (int i = 0; i < n % 4; ++i) std::rotate(order.begin(), order.begin() + 1, order.end());
  if (n >= 4) std::swap(order[0], order[1]);
  return order;
}

StatusLine::StatusLine(Screen& screen, Env& env) : screen_(screen), env_(env) {
  // Copies 15 characters; the literal's terminating zero stays behind.
  std::memcpy(template_.data(), kTemplate, template_.size());
}

void StatusLine::reset() {
  // No time or masked flag value is negative, so -1 always differs.
  shown_half_seconds_ = -1;
  shown_locks_ = -1;
}

void StatusLine::update() {
  const int saved = screen_.write_offset();
  LocalTime t = env_.local_time();
  last_hundredths_ = t.hundredths;
  int half_seconds = (t.hour * 3600 + t.minute * 60 + t.second) / 2;
  // With the display off the shown value is left alone, so a change made meanwhile is drawn once
  // the display is on again.
  if (half_seconds != shown_half_seconds_ && clock_display_) {
    shown_half_seconds_ = half_seconds;
    draw_clock(t);
  }
  uint8_t locks = env_.console().shift_flags() & 0x70;
  if (locks != shown_locks_ && clock_display_) {
    shown_locks_ = locks;
    draw_locks(locks);
  }
  screen_.set_write_offset(saved);
  screen_.show_cursor();
}

void StatusLine::draw_clock(const LocalTime& t) {
  screen_.set_position(0, kClockColumn);
  // The template goes first because its blanks would wipe digits already written.
  screen_.put_text(std::span<const uint8_t>(template_));
  const int values[3] = {t.year % 100, t.month, t.day};
  const std::array<int, 3> order = date_field_order(date_order_);
  for (int i = 0; i < 3; ++i) {
    put_two_digits(screen_, 0, kClockColumn + 3 * i, values[order[i]]);
  }
  put_two_digits(screen_, 0, kClockColumn + 10, t.hour);
  put_two_digits(screen_, 0, kClockColumn + 13, t.minute);
}

void StatusLine::draw_locks(uint8_t flags) {
  // Column 79 is sampled as a sign of what row 0 holds between the words.
  const uint8_t fill = screen_.cell(0, Screen::kLastColumn).ch != ' ' ? kRule : ' ';
  screen_.set_position(0, kLocksColumn);
  screen_.repeat_char(fill, 16);
  auto word = [&](int col, int from, int len) {
    screen_.set_position(0, col);
    screen_.put_text(std::string_view(kLockWords + from, len));
  };
  if (flags & 0x40) word(kLocksColumn, 0, 4);
  if (flags & 0x20) word(kLocksColumn + 5, 4, 3);
  if (flags & 0x10) word(kLocksColumn + 10, 8, 6);
}

}  // namespace zq
