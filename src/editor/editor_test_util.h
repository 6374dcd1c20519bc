// A rig for running the long-text editor in-process: the storage with the
// page scratch file and a text file in memory, a fake console behind the
// screen, and a host that plays a key script.

#ifndef ZQ_EDITOR_EDITOR_TEST_UTIL_H_
#define ZQ_EDITOR_EDITOR_TEST_UTIL_H_

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "console/screen.h"
#include "editor/long_text_editor.h"
#include "editor/text_buffer.h"
#include "platform/memory_env.h"
#include "storage/recording_notices.h"
#include "storage/storage.h"
#include "testing/fake_console.h"

namespace zq {

// Key scripts: characters stand for themselves, <Name> for a key.
inline std::vector<EditorKey> editor_keys(const std::string& script) {
  static const std::map<std::string, EditorKey> kNames = {
      {"F1", {Key::command(kCmdHelp), 59, 0}},
      {"F5", {Key::command(kCmdDown), kScanF5, 0}},
      {"F6", {Key::command(kCmdEditRecord), 64, 0}},
      {"F7", {Key::command(kCmdExit), 65, 0}},
      {"F8", {Key::command(kCmdUp), kScanF8, 0}},
      {"AltF4", {Key::command(8), 107, 0}},
      {"CtrlF4", {Key::command(8), 97, 0}},
      {"CtrlF7", {Key::command(8), 100, 0}},
      {"ShiftF6", {Key::command(8), 89, 0}},
      {"F4", {Key::command(kCmdRestoreField), 62, 0}},
      {"F10", {Key::command(kCmdExit), kScanF10, 0}},
      {"CtrlEnd", {Key::command(21), 117, 0}},
      {"Bs", {Key::command(kCmdBackspace), 14, 8}},
      {"Esc", {Key::command(kCmdEscape), 1, 27}},
      {"Enter", {Key::command(kCmdEnter), 28, 13}},
      {"CEnter", {Key::command(kCmdEnter), 28, kCtrlEnterAscii}},
      {"Left", {Key::command(kCmdLeft), 75, 0}},
      {"Right", {Key::command(kCmdRight), 77, 0}},
      {"Tab", {Key::command(kCmdTab), 15, 9}},
      {"BTab", {Key::command(kCmdShiftTab), 15, 0}},
      {"Del", {Key::command(kCmdDel), 83, 0}},
      {"Ins", {Key::command(kCmdIns), 82, 0}},
      {"End", {Key::command(kCmdEnd), 79, 0}},
      {"CEnd", {Key::command(kCmdClearToEnd), 117, 0}},
      {"WL", {Key::command(kCmdWordLeft), 115, 0}},
      {"WR", {Key::command(kCmdWordRight), 116, 0}},
      {"Home", {Key::command(kCmdHome), 71, 0}},
      {"Up", {Key::command(kCmdUp), 72, 0}},
      {"Down", {Key::command(kCmdDown), 80, 0}},
      {"CBs", {Key::command(kCmdCtrlBackspace), 14, 127}},
      {"PgUp", {Key::command(kCmdPageUp), 73, 0}},
      {"PgDn", {Key::command(kCmdPageDown), 81, 0}},
      {"C31", {Key::command(31), 0, 0}},
  };
  std::vector<EditorKey> out;
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] == '<') {
      const size_t end = script.find('>', i);
      out.push_back(kNames.at(script.substr(i + 1, end - i - 1)));
      i = end;
    } else {
      const uint8_t c = static_cast<uint8_t>(script[i]);
      out.push_back({Key::character(c), 0, c});
    }
  }
  return out;
}

class ScriptedHost final : public EditorHost {
 public:
  void push(const std::vector<EditorKey>& keys) {
    keys_.insert(keys_.end(), keys.begin(), keys.end());
  }
  EditorKey read_key() override {
    if (keys_.empty()) return {Key::command(kCmdEscape), 1, 27};  // the script ran out
    EditorKey k = keys_.front();
    keys_.pop_front();
    return k;
  }
  bool keep_changed_text() override {
    ++questions;
    return keep;
  }
  bool call_function(int function, int group) override {
    calls.emplace_back(function, group);
    return on_call ? on_call(function, group) : false;
  }
  void attach_text(EditorText* t) override { text = t; }
  void run_in_group(int group, const std::function<void()>& body) override {
    groups.push_back(group);
    body();
  }
  // Short text t reads "<t>", so that a screen shows which text it used.
  std::string short_text(int t) override { return "<" + std::to_string(t) + ">"; }
  // Menus, prompts and questions take the next answer of `answers`
  // (a menu entry, a number, or 1 / 0 for yes / no); texts come from
  // `texts`. None left: nothing chosen.
  int choose_entry(int message, int base) override {
    asked.push_back(message);
    const int entry = next_answer().value_or(0);
    return entry >= 1 && entry < base ? entry : 0;
  }
  std::optional<int> ask_number(int message) override {
    asked.push_back(message);
    return next_answer();
  }
  std::optional<std::string> ask_text(int message) override {
    asked.push_back(message);
    if (texts.empty()) return std::nullopt;
    std::string t = texts.front();
    texts.pop_front();
    return t;
  }
  bool ask_yes_no(int message) override {
    asked.push_back(message);
    return next_answer().value_or(0) != 0;
  }
  std::optional<int> choose_panel(int message) override {
    asked.push_back(message);
    return next_answer();
  }
  std::optional<ChosenField> choose_field(int panel, int message) override {
    (void)panel;
    asked.push_back(message);
    if (fields.empty()) return std::nullopt;
    ChosenField f = fields.front();
    fields.pop_front();
    return f;
  }
  void notice(int message) override { asked.push_back(message); }
  size_t keys_left() const { return keys_.size(); }

  bool keep = true;
  int questions = 0;
  // What a numbered function does (nothing, and refused, without it); it
  // reaches the running edit through `text`.
  std::function<bool(int function, int group)> on_call;
  EditorText* text = nullptr;
  std::vector<std::pair<int, int>> calls;
  std::vector<int> groups;  // the groups the editor's own functions ran in
  std::vector<int> asked;   // messages of menus, prompts and questions
  std::deque<int> answers;
  std::deque<std::string> texts;
  std::deque<ChosenField> fields;

 private:
  std::optional<int> next_answer() {
    if (answers.empty()) return std::nullopt;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
  std::deque<EditorKey> keys_;
};

class EditorRig {
 public:
  explicit EditorRig(int cache_buffers = 64)
      : storage_(env_, notices_, StorageOptions{.cache_buffers = cache_buffers}),
        console_(break_flag_),
        screen_(console_),
        buffer_(storage_.files()),
        editor_(buffer_, screen_, host_) {
    storage_.files().register_file(kPageScratchFileNumber, "/pages.tmp", 0);
    (void)storage_.files().open(kPageScratchFileNumber);
    storage_.files().register_file(kTextFileNumber, "/texts.txx", 32);
    (void)storage_.files().open(kTextFileNumber);
    storage_.text_store().initialize();
  }

  ObjectStore& texts() { return storage_.text_store(); }
  FileControlBlock& pages() { return storage_.files().at(kPageScratchFileNumber); }
  ScriptedHost& host() { return host_; }
  Screen& screen() { return screen_; }
  TextBuffer& buffer() { return buffer_; }
  LongTextEditor& editor() { return editor_; }

  // A text object from a stored stream (end byte included).
  uint32_t store(const std::vector<uint8_t>& stream) { return texts().store(stream); }
  // A text object of plain lines ('\n' for line breaks).
  uint32_t store_text(const std::string& text) {
    std::vector<uint8_t> stream;
    size_t at = 0;
    while (at < text.size()) {
      if (text[at] == '\n') {
        stream.push_back(TextBuffer::kLineBreak);
        ++at;
        continue;
      }
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      end = std::min(end, at + TextBuffer::kMaxRun);
      stream.push_back(static_cast<uint8_t>(end - at));
      stream.insert(stream.end(), text.begin() + at, text.begin() + end);
      at = end;
    }
    stream.push_back(0);
    return store(stream);
  }
  // The text of an object as plain lines, codes left out.
  std::string text_of(uint32_t pointer) {
    if (pointer == 0) return "";
    const ObjectBuffer& o = texts().read(pointer);
    std::string out;
    const std::span<const uint8_t> d = o.data();
    for (size_t at = 0; at < d.size() && d[at] != 0;) {
      if (d[at] == TextBuffer::kLineBreak) {
        out += '\n';
        ++at;
      } else if (d[at] == TextBuffer::kCode) {
        at += 2 + d[at + 1];
      } else {
        out.append(d.begin() + at + 1, d.begin() + at + 1 + d[at]);
        at += 1 + d[at];
      }
    }
    return out;
  }

  EditRequest request(uint32_t text, int width = 10, int height = 4) {
    EditRequest r;
    r.text = text;
    r.source = &texts();
    r.target = &texts();
    r.column = 2;
    r.row = 3;
    r.width = width;
    r.height = height;
    return r;
  }

  EditResult run(const EditRequest& r, const std::string& script) {
    host_.push(editor_keys(script));
    return editor_.edit(r);
  }

  // Loads the text again into a fresh buffer and packs it: the stored
  // bytes of the new object; `pages` gets what is wrong with the pages.
  std::vector<uint8_t> repacked(uint32_t text, std::string& pages) {
    buffer_.open(text, &texts(), texts());
    pages = buffer_.check_pages();
    const uint32_t again = buffer_.save();
    buffer_.close();
    if (again == 0) return {0};
    const ObjectBuffer& o = texts().read(again);
    return std::vector<uint8_t>(o.data().begin(), o.data().end());
  }

  // The window's rows as text, trailing blanks dropped.
  std::vector<std::string> window(const EditRequest& r) {
    std::vector<std::string> out;
    for (int row = 0; row < r.height; ++row) {
      std::string line = screen_.row_text(r.row + row).substr(r.column, r.width);
      line.erase(line.find_last_not_of(' ') + 1);
      out.push_back(line);
    }
    return out;
  }

 private:
  MemoryEnv env_;
  RecordingNotices notices_;
  Storage storage_;
  BreakFlag break_flag_;
  testing::FakeConsole console_;
  Screen screen_;
  TextBuffer buffer_;
  ScriptedHost host_;
  LongTextEditor editor_;
};

}  // namespace zq

#endif  // ZQ_EDITOR_EDITOR_TEST_UTIL_H_
