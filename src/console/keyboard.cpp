/*
 * Waits for key words from the console and turns them into characters or command codes. The main
 * path is read_key: wait_key returns the first waiting word without removing it, translate_key
 * decodes it, and only then is it removed and its code put at the front of the history. The cancel
 * questions rely either on that history or on the raw key words, so they do not all answer to the
 * same keys.
 */
#include "console/keyboard.h"

namespace zq {
namespace {

// Keys with an ASCII code whose meaning is a command: Backspace, Tab,
// Ctrl+Enter, Enter, Esc, Ctrl+Backspace.
uint16_t ascii_key_command(uint8_t ascii) {
  switch (ascii) {
    case 8: return kCmdBackspace;
    case 9: return kCmdTab;
    case 10: return kCmdEnter;
    case 13: return kCmdEnter;
    case 27: return kCmdEscape;
    case 127: return kCmdCtrlBackspace;
    default: return 0;
  }
}

}  // namespace

Keyboard::Keyboard(Console& console, Screen& screen, StatusLine& status_line,
                   Output& output, const BreakCheck& break_check)
    : console_(console),
      screen_(screen),
      status_line_(status_line),
      output_(output),
      break_check_(break_check) {}

KeyWord Keyboard::wait_key() {
  for (;;) {
    break_check_();
    // The status line and screen are refreshed on every turn, before the queue is looked at. An
    // idle wait therefore repeats this at least about every kWaitSliceMs.
    status_line_.update();
    if (!output_.console_via_dos()) screen_.show_cursor();
    screen_.present();
    if (!console_.key_waiting()) {
      console_.wait_for_input(kWaitSliceMs);
      continue;
    }
    KeyWord word = console_.peek_key();
    if (word == kCtrlF1Word || word == kF3Word) {
      console_.take_key();
      if (hot_keys_ != nullptr) hot_keys_->run_hot_key(word == kCtrlF1Word ? 11 : 23);
      continue;
    }
    if (word == kPrintScreenWord) {
      // The print key has to leave the queue first, because escape_waiting looks only at the key
      // in front.
      console_.take_key();
      // The Esc or F1 that gave the print up was meant for it, not for
      // the caller waiting here.
      if (!output_.print_screen() && escape_waiting()) console_.take_key();
      continue;
    }
    return word;
  }
}

// Works from the scan code and the ASCII code together, since the same ASCII code can come from
// different keys. It removes nothing, but it overwrites the last-key fields even when the caller
// only peeked.
Key Keyboard::translate_key(KeyWord word) {
  is_command_ = false;
  exit_key_seen_ = false;
  last_scan_ = key_scan(word);
  last_ascii_ = key_ascii(word);
  const int scan = last_scan_;
  const uint8_t ascii = last_ascii_;
  Key key;

  if (ascii != 0) {
    if (scan == 0) {
      // Without a scan code the value is taken as typed, so even 9 or 13 stays a character here
      // and does not become Tab or Enter.
      key = Key::character(ascii);
    } else if (scan >= 71 && scan <= 83) {
      // Tested before Num Lock, so the grey minus and plus page whether Num Lock is on or off.
      if (keypad_paging && (scan == 74 || scan == 78)) {
        key = Key::command(scan == 74 ? kCmdPageUp : kCmdPageDown);
      } else if (console_.shift_flags() & kNumLockFlag) {
        key = Key::character(ascii);
      } else {
        key = Key::command(tables_.keypad[scan - KeyTables::kFirstKeypadScan]);
      }
    } else if (scan == 1 || scan == 12 || scan == 14 || scan == 15 || scan == 28) {
      // The scan code separates these keys from Ctrl+letter: 0x0E08 is Backspace, while 0x2308 has
      // the same ASCII 8 and goes to the Ctrl-letter table. The minus key, 0x0C2D, has no command
      // and stays '-'.
      uint16_t command = ascii_key_command(ascii);
      key = command != 0 ? Key::command(command) : Key::character(ascii);
    } else if (ascii <= 26) {
      key = Key::character(tables_.ctrl_letters[ascii - 1]);
    } else {
      key = Key::character(ascii);
    }
  } else {
    if (scan == 15) {
      key = Key::command(kCmdShiftTab);
    } else if (scan < 16) {
      key = Key::character(static_cast<uint8_t>(scan));
    } else if (scan <= 58) {
      // The table covers scan codes 16..50; the keys above it give 0.
      const int i = scan - KeyTables::kFirstAltScan;
      key = Key::character(i < static_cast<int>(tables_.alt_letters.size())
                               ? tables_.alt_letters[i]
                               : 0);
    } else {
      const int i = scan - KeyTables::kFirstFunctionScan;
      // Scan code 133 gives index 74, one past the table, and so becomes kCmdNone.
      key = Key::command(i < static_cast<int>(tables_.function_keys.size())
                             ? tables_.function_keys[i]
                             : static_cast<uint8_t>(kCmdNone));
    }
    // Other keys can give the same command as these two, so callers that must tell them apart need
    // this flag and not the code.
    exit_key_seen_ = scan == 65 || scan == 131;
  }
  if (!key.is_command && upper_case_input) {
    key.code = tables_.upper_case[key.code & 0xFF];
  }
  is_command_ = key.is_command;
  return key;
}

// Shifts from the oldest entry down so that none is overwritten before it is copied. Only the low
// 8 bits are kept, and whether the code was a command is not.
void Keyboard::push_history(uint16_t code) {
  for (size_t i = history_.size() - 1; i > 0; --i) history_[i] = history_[i - 1];
  history_[0] = static_cast<uint8_t>(code);
}

Key Keyboard::read_key() {
  KeyWord word = wait_key();
  Key key = translate_key(word);
  console_.take_key();
  push_history(key.code);
  return key;
}

bool Keyboard::last_key_was_cancel() const {
  return history_[0] == kCmdEscape || history_[0] == kCmdHelp;
}

bool Keyboard::poll_cancel() {
  // A cancel already read keeps answering true, without a look at the queue, until another key is
  // recorded.
  if (last_key_was_cancel()) return true;
  if (!console_.key_waiting()) return false;
  KeyWord word = console_.peek_key();
  Key key = translate_key(word);
  // Compares the translated command, so with the delivered tables Alt+7, which also gives code 1,
  // cancels here but not in escape_waiting.
  if (key.is(kCmdEscape) || key.is(kCmdHelp)) {
    console_.take_key();
    push_history(key.code);
    return true;
  }
  if (!keep_type_ahead) console_.take_key();
  return false;
}

bool Keyboard::peek_escape() {
  if (!escape_waiting()) return false;
  console_.take_key();
  return true;
}

bool Keyboard::escape_waiting() {
  if (!console_.key_waiting()) return false;
  const KeyWord word = console_.peek_key();
  return word == kEscWord || word == kF1Word;
}

std::optional<Key> Keyboard::take_waiting_character() {
  if (!console_.key_waiting() || translate_key(console_.peek_key()).is_command)
    return std::nullopt;
  return read_key();
}

// Nothing is translated or recorded, so last_key_was_cancel does not change after a cancel found
// here.
bool Keyboard::take_cancel() {
  while (console_.key_waiting()) {
    const KeyWord word = console_.take_key();
    if (word == kEscWord || word == kF1Word) return true;
  }
  return false;
}

void Keyboard::flush_keys() {
  while (console_.key_waiting()) console_.take_key();
}

void Keyboard::wait_any_key() {
  wait_key();
  console_.take_key();
}

// Characters pass through unchecked, letters included, so the caller has to test the range.
uint8_t menu_key_to_digit(const Key& key) {
  if (key.is_command) {
    switch (key.code) {
      case kCmdHelp:
      case kCmdExit:
      case kCmdEscape:
      case kCmdEnter:
      case kCmdTab:
      case kCmdShiftTab:
        return '0';
      default:
        return 255;
    }
  }
  return key.code == ' ' ? '0' : static_cast<uint8_t>(key.code);
}

}  // namespace zq
