/*
 * Collects raw terminal bytes in one buffer and parses keys off its front on demand. Each complete
 * key first updates the lock states and is then mapped under them, so the order of keys matters. A
 * caller feeds bytes and then calls next until it returns nothing, since one call yields at most
 * one word.
 */
#include "platform/key_decoder.h"

#include <utility>

namespace zq {

KeyDecoder::KeyDecoder(const KeyParseOptions& options, BiosKeyMap key_map)
    : options_(options), key_map_(std::move(key_map)) {}

void KeyDecoder::feed(std::span<const uint8_t> bytes, int64_t now_ms) {
  // An empty feed must not restamp the arrival time, or a held ESC would wait longer.
  if (bytes.empty()) return;
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  last_arrival_ms_ = now_ms;
}

std::optional<KeyWord> KeyDecoder::next(int64_t now_ms) {
  const bool expired = now_ms - last_arrival_ms_ >= kSettleMs;
  size_t used = 0;
  std::optional<KeyWord> word;
  while (used < pending_.size() && !word) {
    std::span<const uint8_t> rest(pending_.data() + used, pending_.size() - used);
    KeyParse parse = parse_terminal_key(rest, options_, expired);
    if (parse.match == KeyParse::kPartial) break;
    used += parse.length;
    // A key without a word, such as a lock toggle, is consumed and the loop goes on to the next
    // one.
    if (parse.match == KeyParse::kComplete && parse.key) word = apply(*parse.key);
  }
  // Dropped sequences go too; an unfinished one stays for the next feed.
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(used));
  return word;
}

std::optional<int64_t> KeyDecoder::settle_deadline() const {
  if (pending_.empty()) return std::nullopt;
  return last_arrival_ms_ + kSettleMs;
}

std::optional<KeyWord> KeyDecoder::apply(const TerminalKey& key) {
  if (key.locks) {
    locks_.num_lock = key.locks->num_lock;
    locks_.caps_lock = key.locks->caps_lock;
  } else if (key.key >= Key::kKeypad0 && key.key <= Key::kKeypadPeriod &&
             key.mods == 0) {
    locks_.num_lock = true;
  } else if (key.key == Key::kKeypadCentre && key.mods == 0) {
    locks_.num_lock = false;
  }

  // Mapped after the evidence, so a keypad digit is already read with Num Lock on.
  const KeyAction action = key_map_.map(key, locks_);
  switch (action.kind) {
    case KeyAction::kNothing:
      return std::nullopt;
    case KeyAction::kToggleNumLock:
      locks_.num_lock = !locks_.num_lock;
      return std::nullopt;
    case KeyAction::kToggleCapsLock:
      locks_.caps_lock = !locks_.caps_lock;
      return std::nullopt;
    case KeyAction::kToggleScrollLock:
      locks_.scroll_lock = !locks_.scroll_lock;
      return std::nullopt;
    case KeyAction::kWord:
      break;
  }
  if (action.word == 0x5200) locks_.insert = !locks_.insert;
  return action.word;
}

}  // namespace zq
