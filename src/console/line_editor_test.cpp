/*
 * Drives the line editor through a table of key scripts and compares the field, the result code
 * and the cursor with what each row expects. A script is first turned into key events, which go
 * one by one to an editor made anew for the row, until one of them returns a result. The editor
 * works in place on the row's byte vector, so the text is read back from there.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zq {
namespace {

// A key script: characters stand for themselves, <Name> for a command.
std::vector<Key> keys(const std::string& script) {
  static const std::map<std::string, uint16_t> kNames = {
      {"Bs", kCmdBackspace}, {"Esc", kCmdEscape}, {"Enter", kCmdEnter},
      {"Left", kCmdLeft},    {"Right", kCmdRight}, {"Tab", kCmdTab},
      {"BTab", kCmdShiftTab}, {"Del", kCmdDel},   {"Ins", kCmdIns},
      {"End", kCmdEnd},      {"CEnd", kCmdClearToEnd}, {"WL", kCmdWordLeft},
      {"WR", kCmdWordRight}, {"Home", kCmdHome},  {"Up", kCmdUp},
      {"Down", kCmdDown},    {"F7", kCmdExit},
  };
  std::vector<Key> out;
  for (size_t i = 0; i < script.size(); ++i) {
    // '<' opens a command name, so a script cannot type that character itself. A name missing from
    // the table makes at() throw.
    if (script[i] == '<') {
      size_t end = script.find('>', i);
      out.push_back(Key::command(kNames.at(script.substr(i + 1, end - i - 1))));
      // Leaves i on the '>', and the loop's increment steps past it: in "<Bs>a" i goes from 0 to
      // 3, then to the a at 4.
      i = end;
    } else {
      out.push_back(Key::character(static_cast<uint8_t>(script[i])));
    }
  }
  return out;
}

struct Case {
  const char* start;
  const char* script;
  LineEditOptions options;
  const char* text;  // the field afterwards
  int result;        // -1: still editing
  int cursor;
};

TEST(LineEditor, KeysAndResults) {
  const LineEditOptions plain{};
  const LineEditOptions right{.right_aligned = true};
  const LineEditOptions advance{.auto_advance = true};
  // The last two rows differ by one key: "ab" leaves a field of three open, while the c fills it
  // and ends editing with 1, without Enter.
  const Case cases[] = {
      {"hello ", "ab<Enter>", plain, "ab    ", 1, 2},    // first key clears
      {"hello ", "<Right><Right>X<Tab>", plain, "heXllo", 1, 3},
      {"abcde", "<Right>X", plain, "abcde", -1, 1},       // full: no insert
      {"hello", "<Ins><Right>X", plain, "hXllo", -1, 2},  // overwrite
      {"hello", "<End><Bs><Enter>", plain, "hell ", 1, 4},
      {"hello", "<Right><Del>", plain, "hllo ", -1, 1},
      {"hello", "<Right><Right><CEnd>", plain, "he   ", -1, 2},
      {"hello", "<Esc>", plain, "hello", 0, 0},
      {"hello ", "<Right>x<Esc>", plain, "hxello", 8, 2},
      {"hello", "<BTab>", plain, "hello", 0, 0},
      {"hello", "<Up>", plain, "hello", 35, 0},
      {"hello", "<Down>", plain, "hello", 36, 0},
      {"hello", "<F7>", plain, "hello", 20, 0},
      {"ab cd ef  ", "<WR>", plain, "ab cd ef  ", -1, 3},
      {"ab cd ef  ", "<WR><WR><WR>", plain, "ab cd ef  ", -1, 8},
      {"ab cd ef  ", "<End><WL>", plain, "ab cd ef  ", -1, 6},
      {"ab cd ef  ", "<End><Left><Home>", plain, "ab cd ef  ", -1, 0},
      {"      ", "12", right, "    12", -1, 6},
      {"    12", "<Bs>", right, "     1", -1, 6},
      {"123456", "<Left>7", right, "123456", -1, 5},  // full at the left
      {"   ", "ab", advance, "ab ", -1, 2},
      {"   ", "abc", advance, "abc", 1, 3},
  };
  for (const Case& c : cases) {
    std::string field = c.start;
    std::vector<uint8_t> bytes(field.begin(), field.end());
    LineEditor editor(bytes, c.options);
    std::optional<int> result;
    for (const Key& k : keys(c.script)) {
      result = editor.feed(k);
      if (result) break;
    }
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.text) << c.start << " " << c.script;
    // The result codes are not negative, so -1 can stand for a script that left the editor
    // running.
    EXPECT_EQ(result.value_or(-1), c.result) << c.start << " " << c.script;
    EXPECT_EQ(editor.cursor(), c.cursor) << c.start << " " << c.script;
  }
}

}  // namespace
}  // namespace zq
