// The keyboard's lock states. A terminal does not report them, so the
// program keeps its own (Num Lock on at start), toggled by documented keys
// and corrected by whatever evidence the terminal gives (docs/keys.md).

#ifndef ZQ_PLATFORM_LOCK_STATES_H_
#define ZQ_PLATFORM_LOCK_STATES_H_

#include <cstdint>

#include "platform/console.h"

namespace zq {

struct LockStates {
  bool num_lock = true;
  bool caps_lock = false;
  bool scroll_lock = false;
  bool insert = false;  // toggled by each Ins key, as the BIOS does

  // As bits of the BIOS keyboard flags byte.
  uint8_t flags() const {
    return static_cast<uint8_t>(
        (num_lock ? kNumLockFlag : 0) | (caps_lock ? kCapsLockFlag : 0) |
        (scroll_lock ? kScrollLockFlag : 0) | (insert ? kInsertFlag : 0));
  }
};

}  // namespace zq

#endif  // ZQ_PLATFORM_LOCK_STATES_H_
