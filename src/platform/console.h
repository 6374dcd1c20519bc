// The text console: an 80 x 25 cell screen and a BIOS-style keyboard.
//
// The screen layer owns the cell array and draws into it; the console
// shows it (present) when the program is about to wait for input. Keys
// arrive as BIOS key words: scan code in the high byte, ASCII code in the
// low byte (0 for extended keys).

#ifndef ZQ_PLATFORM_CONSOLE_H_
#define ZQ_PLATFORM_CONSOLE_H_

#include <array>
#include <cstdint>
#include <span>

namespace zq {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenCells = kScreenRows * kScreenColumns;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

using CellGrid = std::array<Cell, kScreenCells>;

struct CursorState {
  int row = 0;
  int col = 0;
  bool visible = true;
  bool operator==(const CursorState&) const = default;
};

using KeyWord = uint16_t;

inline constexpr KeyWord key_word(uint8_t scan, uint8_t ascii) {
  return static_cast<KeyWord>((scan << 8) | ascii);
}
inline constexpr uint8_t key_scan(KeyWord k) { return k >> 8; }
inline constexpr uint8_t key_ascii(KeyWord k) { return k & 0xFF; }

// Print Screen (and Shift+Print Screen). The BIOS put no word for it in
// the keyboard buffer: its keyboard handler copied the screen to the
// printer at once. The consoles deliver this word, which no key has, and
// the wait for a key does the copy.
inline constexpr KeyWord kPrintScreenWord = 0xFF00;

// Bits of the BIOS keyboard flags byte.
enum ShiftFlags : uint8_t {
  kRightShiftFlag = 0x01,
  kLeftShiftFlag = 0x02,
  kCtrlFlag = 0x04,
  kAltFlag = 0x08,
  kScrollLockFlag = 0x10,
  kNumLockFlag = 0x20,
  kCapsLockFlag = 0x40,
  kInsertFlag = 0x80,
};

class Console {
 public:
  virtual ~Console() = default;

  // Shows the cells and the cursor.
  virtual void present(const CellGrid& cells, const CursorState& cursor) = 0;
  // Blinking on: attribute bit 7 blinks; off: it selects bright backgrounds.
  virtual void set_blink(bool on) = 0;

  // Reads whatever input is pending without blocking; true when a key word
  // is waiting.
  virtual bool key_waiting() = 0;
  // REQUIRES: key_waiting().
  virtual KeyWord peek_key() = 0;
  // Removes the waiting key. REQUIRES: key_waiting().
  virtual KeyWord take_key() = 0;
  // Blocks until input arrives or timeout_ms passes; does not spin.
  virtual void wait_for_input(int timeout_ms) = 0;

  // The lock states (and held modifiers, where known) as BIOS flag bits.
  virtual uint8_t shift_flags() = 0;

  // The operating system's console channel (batch output, start-up texts
  // before the screen is in use).
  virtual void write_stdout(std::span<const uint8_t> bytes) = 0;

  // The error signal of refused keys and failed checks. Silent here, as
  // in the delivered program; a backend may make it audible.
  virtual void error_signal() {}

  // Ends the session: the terminal is restored. Idempotent; also run by
  // the destructor.
  virtual void close() {}
};

}  // namespace zq

#endif  // ZQ_PLATFORM_CONSOLE_H_
