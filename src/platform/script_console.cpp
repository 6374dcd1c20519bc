/*
 * Plays a key file as a queue of steps and appends screen snapshots to a file. The constructor
 * parses the text into keys, ready key words, dumps and waits. A key becomes a key word only when
 * it reaches the front, and take_key removes it. Dumps and waits block the queue until
 * wait_for_input carries them out; that call also raises the break flag once no step is left.
 * present only stores the cells for the next snapshot.
 */
#include "platform/script_console.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

#include "platform/cp437.h"
#include "platform/key_names.h"
#include "platform/utf8.h"

namespace zq {

ScriptConsole::ScriptConsole(BreakFlag& break_flag, std::string_view key_file,
                             std::string screen_path, BiosKeyMap key_map, int stdout_fd)
    : break_flag_(break_flag),
      screen_path_(std::move(screen_path)),
      key_map_(std::move(key_map)),
      stdout_fd_(stdout_fd) {
  // A snapshot taken before the first present shows a blank screen.
  cells_.fill(Cell{' ', 0x07});
  read_key_file(key_file);
}

ScriptConsole::~ScriptConsole() { close(); }

void ScriptConsole::read_key_file(std::string_view text) {
  int number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is taken whole, and the empty remainder ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Counted before empty lines are skipped, so a reported number matches the line in the file.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;

    // Tested before the directives, so that a quoted line in angle brackets is typed and not
    // obeyed.
    if (line.front() == '\'') {
      type_text(line.substr(1));
    } else if (std::string_view d = line.substr(0, line.find_last_not_of(" \t") + 1);
               d.front() == '<' && d.back() == '>' && d.size() > 2) {
      // Blanks after the closing bracket are already cut off. A bare pair of brackets is too short
      // to get here and goes on to the branches below.
      const std::string_view inner = d.substr(1, d.size() - 2);
      unsigned word = 0;
      if (inner == "dump" || inner == "dump attrs") {
        steps_.push_back({Step::kDump, {}, 0, inner != "dump"});
      } else if (inner.starts_with("wait ") && inner.size() > 5) {
        // A wait with no path fails the length test and ends up among the problems.
        steps_.push_back({Step::kWait, {}, 0, false, std::string(inner.substr(5))});
      } else if (inner.size() > 2 && inner.size() <= 6 && inner.substr(0, 2) == "0x" &&
                 std::from_chars(inner.data() + 2, inner.data() + inner.size(), word,
                                 16)
                         .ptr == inner.data() + inner.size()) {
        // One to four hex digits, all of them used by the parse: 0x4C00 passes, while 0x12345 is
        // too long and is reported.
        steps_.push_back({Step::kWord, {}, static_cast<KeyWord>(word), false});
      } else {
        problems_.push_back("line " + std::to_string(number) + ": " +
                            std::string(line));
      }
    } else if (auto key = parse_key_name(line)) {
      steps_.push_back({Step::kKey, *key, 0, false});
    } else {
      type_text(line);
    }
  }
}

void ScriptConsole::type_text(std::string_view text) {
  while (!text.empty()) {
    Utf8Decode d = decode_utf8(text);
    if (d.status != Utf8Decode::kComplete) {
      // An invalid sequence is skipped by its own length; an incomplete one at the end drops the
      // rest of the text.
      text.remove_prefix(d.status == Utf8Decode::kInvalid ? d.length : text.size());
      continue;
    }
    text.remove_prefix(d.length);
    if (d.code_point == U'\t') {
      // A tab becomes the Tab key; other control characters and DEL are dropped.
      steps_.push_back({Step::kKey, TerminalKey::of(Key::kTab), 0, false});
    } else if (d.code_point >= 0x20 && d.code_point != 0x7F) {
      steps_.push_back({Step::kKey, TerminalKey::character(d.code_point), 0, false});
    }
  }
}

void ScriptConsole::settle_front() {
  while (!steps_.empty() && steps_.front().kind == Step::kKey) {
    // Mapped here and not while parsing, because the lock keys ahead of it decide what it means.
    // Toggles and keys without a key word are removed, and the loop goes on to the next step.
    const KeyAction action = key_map_.map(steps_.front().key, locks_);
    switch (action.kind) {
      case KeyAction::kWord:
        steps_.front().kind = Step::kWord;
        steps_.front().word = action.word;
        return;
      case KeyAction::kToggleNumLock:
        locks_.num_lock = !locks_.num_lock;
        break;
      case KeyAction::kToggleCapsLock:
        locks_.caps_lock = !locks_.caps_lock;
        break;
      case KeyAction::kToggleScrollLock:
        locks_.scroll_lock = !locks_.scroll_lock;
        break;
      case KeyAction::kNothing:
        break;
    }
    steps_.pop_front();
  }
}

void ScriptConsole::present(const CellGrid& cells, const CursorState&) {
  cells_ = cells;
}

bool ScriptConsole::key_waiting() {
  settle_front();
  // A dump or a wait at the front counts as no key, which leads the program to wait_for_input.
  return !steps_.empty() && steps_.front().kind == Step::kWord;
}

KeyWord ScriptConsole::peek_key() { return key_waiting() ? steps_.front().word : 0; }

KeyWord ScriptConsole::take_key() {
  if (!key_waiting()) return 0;
  const KeyWord word = steps_.front().word;
  steps_.pop_front();
  // Toggled on taking, so that peeking at the key, however often, does not change the state.
  if (word == 0x5200) locks_.insert = !locks_.insert;
  return word;
}

void ScriptConsole::wait_for_input(int timeout_ms) {
  constexpr int kWaitPollMs = 2;
  settle_front();
  while (!steps_.empty() && steps_.front().kind != Step::kWord) {
    const Step& step = steps_.front();
    if (step.kind == Step::kWait) {
      // Sleeps at most 2 ms even for a timeout of 1000, and not at all for a negative one, then
      // returns with the wait still at the front. The next call looks for the file again.
      if (::access(step.wait_path.c_str(), F_OK) != 0) {
        ::usleep(static_cast<useconds_t>(std::min(std::max(timeout_ms, 0), kWaitPollMs) * 1000));
        return;
      }
    } else {
      write_snapshot(step.with_attributes, false);
    }
    steps_.pop_front();
    settle_front();
  }
  // Reached with a key at the front or with nothing left; only the latter ends the program.
  if (steps_.empty()) break_flag_.raise();
}

void ScriptConsole::write_stdout(std::span<const uint8_t> bytes) {
  const uint8_t* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(stdout_fd_, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void ScriptConsole::close() {
  if (closed_) return;
  // The destructor calls close as well, so this keeps the final snapshot to one.
  closed_ = true;
  write_snapshot(false, true);
}

std::string ScriptConsole::screen_text(const CellGrid& cells) {
  std::string out;
  for (int row = 0; row < kScreenRows; ++row) {
    int end = kScreenColumns;
    while (end > 0) {
      // Zero bytes count as blanks too. The attribute is not looked at, so a coloured blank at the
      // end of a row is cut as well.
      const uint8_t ch = cells[row * kScreenColumns + end - 1].ch;
      if (ch != ' ' && ch != 0) break;
      --end;
    }
    for (int col = 0; col < end; ++col) {
      out += cp437_glyph_utf8(cells[row * kScreenColumns + col].ch);
    }
    out += '\n';
  }
  return out;
}

void ScriptConsole::write_snapshot(bool with_attributes, bool final_snapshot) {
  if (screen_path_.empty()) return;
  const int n = ++snapshots_;
  std::string block = "--- screen " + std::to_string(n) +
                      (final_snapshot ? " (final) ---\n" : " ---\n") +
                      screen_text(cells_);
  if (with_attributes) {
    block += "--- attributes " + std::to_string(n) + " ---\n";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int row = 0; row < kScreenRows; ++row) {
      for (int col = 0; col < kScreenColumns; ++col) {
        const uint8_t a = cells_[row * kScreenColumns + col].attr;
        // High half first: attribute 0x1F gives the two characters 1F.
        block += kHex[a >> 4];
        block += kHex[a & 15];
      }
      block += '\n';
    }
  }
  // Opened and closed for each block, so a reader can see a snapshot while the program still runs.
  if (FILE* f = std::fopen(screen_path_.c_str(), "ab")) {
    std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
  }
}

}  // namespace zq
