// Turns the bytes a terminal sends into BIOS key words.
//
// Bytes are appended as they arrive; next() hands out the keys they make,
// in order. A sequence that may still grow (a lone ESC, an unfinished
// escape sequence or UTF-8 character) is held until more bytes come or
// until kSettleMs have passed since the last bytes, then settled as
// terminal_key_parser.h says.
//
// The decoder keeps the program's lock states: the toggle keys of the key
// map flip them, and the terminal's evidence sets them (a keypad digit
// sent as SS3 p..y means Num Lock is on, keypad 5 sent as a cursor key
// means it is off, kitty lock bits give Num and Caps Lock). Each Ins key
// word toggles the insert state, as the BIOS does.
//
// Times are milliseconds of any monotonic clock; tests pass their own.

#ifndef ZQ_PLATFORM_KEY_DECODER_H_
#define ZQ_PLATFORM_KEY_DECODER_H_

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/bios_key_map.h"
#include "platform/console.h"
#include "platform/lock_states.h"
#include "platform/terminal_key_parser.h"

namespace zq {

class KeyDecoder {
 public:
  // How long a partial sequence waits for its next byte.
  static constexpr int64_t kSettleMs = 30;

  KeyDecoder(const KeyParseOptions& options, BiosKeyMap key_map);

  void feed(std::span<const uint8_t> bytes, int64_t now_ms);

  // The next key word, or nothing while the bytes make no complete key yet.
  std::optional<KeyWord> next(int64_t now_ms);

  // When a held partial sequence will be settled; nothing when none is held.
  std::optional<int64_t> settle_deadline() const;

  LockStates& locks() { return locks_; }
  const LockStates& locks() const { return locks_; }

 private:
  // The key word for `key`, after applying its lock evidence and toggles.
  std::optional<KeyWord> apply(const TerminalKey& key);

  KeyParseOptions options_;
  BiosKeyMap key_map_;
  LockStates locks_;
  std::vector<uint8_t> pending_;
  int64_t last_arrival_ms_ = 0;
};

}  // namespace zq

#endif  // ZQ_PLATFORM_KEY_DECODER_H_
