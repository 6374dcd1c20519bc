// The long-text editor run in-process on a fake console: the window's
// rows after a key script against golden rows, and the results and texts
// it hands back.

#include "editor/long_text_editor.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor/editor_test_util.h"

namespace zq {
namespace {

using Rows = std::vector<std::string>;

// One row of the table below: a text, the keys typed into it, and what the window and the text
// must be afterwards. A row is checked in a 10 x 4 window, so the expected wrapping depends on
// lines of ten columns.
struct ScreenCase {
  const char* name;
  // An empty string stands for a text that does not exist yet: the test then passes 0 instead of
  // storing an object.
  const char* text;    // the text before ('\n' line breaks)
  const char* script;  // keys, then the editor is left with F7
  Rows rows;           // the 10 x 4 window afterwards
  // nullptr leaves the text unchecked, for rows that are only about what the window shows.
  const char* after;   // the text handed back
};

TEST(LongTextEditor, WindowRowsAfterKeys) {
  const ScreenCase cases[] = {
      {"wrap after the last blank that fits",
       "the quick brown fox jumps",
       "",
       {"the quick", "brown fox", "jumps", ""},
       "the quick brown fox jumps"},
      {"a blank at the wrap point is swallowed",
       "abcdefghij klm",
       "",
       {"abcdefghij", "klm", "", ""},
       nullptr},
      {"and a second one directly after it",
       "abcdefghij  klm",
       "",
       {"abcdefghij", "klm", "", ""},
       nullptr},
      {"but not a third",
       "abcdefghij   klm",
       "",
       {"abcdefghij", " klm", "", ""},
       nullptr},
      {"a long word is cut only at column 0",
       "ab abcdefghijklmno",
       "",
       {"ab", "abcdefghij", "klmno", ""},
       nullptr},
      {"typing wraps the line again",
       "one two three",
       "<Down><End>X<Home><Home><Up>ab",
       {"abone two", "threeX", "", ""},
       "abone two threeX"},
      {"insert, then overwrite",
       "hello",
       "<Right>X<Ins>YZ",
       {"hXYZlo", "", "", ""},
       "hXYZlo"},
      {"Enter splits a line, Backspace joins it",
       "abc def",
       "<Right><Right><Right><Enter><Down>",
       {"abc", " def", "", ""},
       "abc\n def"},
      {"Backspace at a line start joins",
       "abc\ndef",
       "<Down><Bs>",
       {"abcdef", "", "", ""},
       "abcdef"},
      {"Del at a line end joins",
       "abc\ndef",
       "<End><Del>",
       {"abcdef", "", "", ""},
       "abcdef"},
      {"Del and Backspace remove characters",
       "abcdef",
       "<Right><Del><End><Bs>",
       {"acde", "", "", ""},
       "acde"},
      {"Ctrl+End deletes to the line end",
       "abc def\nxyz",
       "<Right><CEnd>",
       {"a", "xyz", "", ""},
       "a\nxyz"},
      {"Ctrl+Backspace deletes a word",
       "one two three",
       "<WR><CBs>",
       {"one three", "", "", ""},
       "one three"},
      {"Ctrl+Right and Ctrl+Left move by words",
       "one two three",
       "<WR><WR>X<WL><WL>Y",
       {"one Ytwo", "Xthree", "", ""},
       "one Ytwo Xthree"},
      {"Home Home Up goes to the start from anywhere",
       "l1\nl2\nl3\nl4\nl5\nl6\nl7",
       "<Home><Home><Down>Z<Home><Home><Up>A",
       {"Al1", "l2", "l3", "l4"},
       "Al1\nl2\nl3\nl4\nl5\nl6\nl7Z"},
      {"Down past the window scrolls",
       "l1\nl2\nl3\nl4\nl5\nl6",
       "<Down><Down><Down><Down>X",
       {"l2", "l3", "l4", "Xl5"},
       nullptr},
      {"Up above the window scrolls back",
       "l1\nl2\nl3\nl4\nl5\nl6",
       "<PgDn><PgDn><Up><Up><Up><Up>X",
       {"Xl2", "l3", "l4", "l5"},
       nullptr},
      {"a new text", "", "hi<Enter>there", {"hi", "there", "", ""}, "hi\nthere"},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditorRig rig;
    // Storing "" would give the editor an existing but empty object. Passing 0 instead runs the
    // path for a text that has no object yet.
    const uint32_t text = *c.text ? rig.store_text(c.text) : 0;
    const EditRequest r = rig.request(text);
    // F7 leaves the editor whether or not the script changed anything, so one ending serves the
    // whole table. A new rig per row keeps texts and screen apart.
    const EditResult result = rig.run(r, std::string(c.script) + "<F7>");
    EXPECT_EQ(rig.window(r), c.rows);
    if (c.after != nullptr) {
      // An unchanged text hands back no new object, so the old one is read instead. In the first
      // row the wrapping is display only and must leave the stored text as it was.
      EXPECT_EQ(rig.text_of(result.saved() ? result.new_text : text), c.after);
    }
  }
}

TEST(LongTextEditor, ScrollsBackOverLinesNoLongerKept) {
  // 60 wrapped lines: paging down drops the oldest kept lines, and coming
  // back up has to find the lines above by stepping back through the text.
  std::string text;
  // A word and its blank take 7 columns, exactly the window's width, so the 60 words lay out as 60
  // lines with one word on each.
  for (int i = 0; i < 60; ++i) text += "w" + std::to_string(i % 10) + "xxxx ";
  EditorRig rig;
  const EditRequest r = rig.request(rig.store_text(text), 7, 4);
  std::string script;
  for (int i = 0; i < 12; ++i) script += "<PgDn>";
  // 80 is more than the 60 lines there are, so the cursor reaches the top however far the paging
  // went. The surplus keys must change nothing there.
  for (int i = 0; i < 80; ++i) script += "<Up>";
  rig.run(r, script + "<Esc>");
  EXPECT_EQ(rig.window(r), (Rows{"w0xxxx", "w1xxxx", "w2xxxx", "w3xxxx"}));
}

TEST(LongTextEditor, SidewaysScrollingWithoutWrap) {
  std::string line;
  // Builds 120 columns with a letter at each multiple of ten and dots between, so a view shifted
  // by the wrong amount shows up as a misplaced letter.
  for (int i = 0; i < 12; ++i) line += static_cast<char>('a' + i) + std::string(9, '.');
  EditorRig rig;
  EditRequest r = rig.request(rig.store_text(line + "\nnext"), 78, 2);
  // Without this the 120 columns would be wrapped at 78 and there would be nothing to scroll
  // sideways.
  r.no_wrap = true;
  std::string right80;
  for (int i = 0; i < 80; ++i) right80 += "<Right>";
  rig.run(r, right80 + "<Esc>");
  // Column 80 is past the 78 shown: the view moved by 20 columns.
  EXPECT_EQ(rig.window(r)[0], line.substr(20, 78));
  // The view moves for all rows together: "next" ends at column 4, left of the first shown column
  // 20, so its row is blank.
  EXPECT_EQ(rig.window(r)[1], "");

  EditorRig back;
  r = back.request(back.store_text(line), 78, 2);
  r.no_wrap = true;
  // Home has to bring back both the cursor and the view to column 0, and Left at the very start
  // must do nothing. X then lands before the first letter and pushes the 78th character out of the
  // window.
  back.run(r, right80 + "<Home><Left>X<Esc>");
  EXPECT_EQ(back.window(r)[0], "X" + line.substr(0, 77));
}

TEST(LongTextEditor, ResultsToTheCaller) {
  struct Case {
    const char* name;
    const char* script;
    EditorModes modes;
    int result;
    // 2 when a saved text is handed back, 1 when none is. The result beside it depends on the key
    // and on whether the text changed: F7 gives 20 for an unchanged text and 1 for a changed one.
    int exit_code;
    const char* text;  // the saved text, nullptr when none is handed back
  };
  const EditorModes plain{};
  const EditorModes field{.field_context = true};
  // A designer's text is saved even when nothing was typed: Esc alone hands back "old" in a new
  // object with exit code 2.
  const EditorModes designer{.designer_mode = true};
  const EditorModes report{.report_mode = true};
  const Case cases[] = {
      {"Esc, unchanged", "<Esc>", plain, 0, 1, nullptr},
      {"F1, unchanged", "<F1>", plain, 11, 1, nullptr},
      {"F7, unchanged", "<F7>", plain, 20, 1, nullptr},
      {"F7, changed", "x<F7>", plain, 1, 2, "xold"},
      {"Tab, changed", "x<Tab>", plain, 1, 2, "xold"},
      {"Shift+Tab, unchanged", "<BTab>", plain, 0, 1, nullptr},
      {"F6", "<F6>", plain, 15, 1, nullptr},
      {"F5", "<F5>", plain, 36, 1, nullptr},
      {"a field exit key", "x<C31>", field, 41, 2, "xold"},
      {"a field exit key outside a field", "<C31><Esc>", plain, 0, 1, nullptr},
      {"Esc, changed: kept", "x<Esc>", plain, 8, 2, "xold"},
      {"F1, changed: as Esc", "x<F1>", plain, 8, 2, "xold"},
      {"designer: every exit saves", "<Esc>", designer, 0, 2, "old"},
      {"report: a changed text is saved", "x<Esc>", report, 0, 2, "xold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorRig rig;
    const uint32_t old_text = rig.store_text("old");
    EditRequest r = rig.request(old_text);
    r.modes = c.modes;
    const EditResult result = rig.run(r, c.script);
    EXPECT_EQ(result.result, c.result);
    EXPECT_EQ(result.exit_code, c.exit_code);
    if (c.text == nullptr) {
      EXPECT_EQ(result.new_text, 0u);
    } else {
      // Stops here on 0, because the lines below read the object behind the number.
      ASSERT_NE(result.new_text, 0u);
      EXPECT_NE(result.new_text, old_text) << "a saved text is a new object";
      EXPECT_EQ(rig.text_of(result.new_text), c.text);
      EXPECT_EQ(rig.text_of(old_text), "old") << "the old object is the caller's";
    }
    // No key left over means that the editor did not end before the script's last key. This
    // matters for the field exit key outside a field, which must be passed over so that Esc ends
    // the editor.
    EXPECT_EQ(rig.host().keys_left(), 0u);
    EXPECT_EQ(rig.pages().count, 0u) << "the pages were given back";
  }
}

TEST(LongTextEditor, DiscardingAChangedText) {
  EditorRig rig;
  // Sets the fake host's answer to the question asked when a changed text is left with Esc: the
  // change is to be dropped.
  rig.host().keep = false;
  const EditResult r = rig.run(rig.request(rig.store_text("old")), "x<Esc>");
  EXPECT_EQ(rig.host().questions, 1);
  EXPECT_EQ(r.result, 8);
  // The result is 8 whether the change is kept or dropped. Only the exit code, 1 here against 2
  // for a kept text, and the missing new object tell the two apart.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.new_text, 0u);
}

TEST(LongTextEditor, ViewOnlyTextsEndAtTheFirstChange) {
  // Backspace gets a Right before it because the cursor stands at the text's start, where there is
  // no character to remove and so no change to refuse.
  for (const char* change : {"x", "<Del>", "<Enter>", "<Right><Bs>", "<CEnd>"}) {
    SCOPED_TRACE(change);
    EditorRig rig;
    EditRequest r = rig.request(rig.store_text("look"));
    r.editable = false;
    // Moving about is allowed and must not end the editor; the first change does. The keys of
    // "more" come after it and must not reach the text, which still reads "look".
    const EditResult result =
        rig.run(r, std::string("<Right><Left>") + change + "more");
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_EQ(result.result, 8);
    EXPECT_EQ(result.new_text, 0u);
    EXPECT_EQ(rig.window(r)[0], "look");
  }
}

TEST(LongTextEditor, DesignerTextsStopAtTheWindowWidth) {
  EditorRig rig;
  EditRequest r = rig.request(0, 10, 2);
  r.modes = {.designer_mode = true, .window_growth = 0};
  // Of the 14 letters ten fit and "klmn" is refused. The first Enter opens row two; the second
  // would need a third row and is refused, so "34" carries on behind "12".
  const EditResult result = rig.run(r, "abcdefghijklmn<Enter>12<Enter>34<Esc>");
  EXPECT_EQ(rig.window(r), (Rows{"abcdefghij", "1234"}));
  EXPECT_EQ(rig.text_of(result.new_text), "abcdefghij\n1234")
      << "no row past the window";
}

TEST(LongTextEditor, AWindowThatMayNotGrowRefusesTypingOnceItsLastRowIsFull) {
  EditorRig rig;
  EditRequest r = rig.request(rig.store_text("aaaaa bbbb\ncccccccccc"), 10, 2);
  r.modes.window_growth = 0;
  const EditResult result = rig.run(r, "<End>x<Down>y<Up><Left>z<F7>");
  // Both lines are full: nothing could be typed.
  EXPECT_EQ(result.result, 20);
  EXPECT_EQ(rig.window(r), (Rows{"aaaaa bbbb", "cccccccccc"}));
}

TEST(LongTextEditor, TheLengthLimit) {
  // A text whose buffer form is exactly 64500 bytes: 252 runs of 253 and
  // one of 237, after the sentinel.
  std::vector<uint8_t> stream;
  // In the buffer a run has its length byte at both ends: 1 + 252 * 255 + 239 = 64500. The stored
  // form has one length byte per run and a closing 0, so it is shorter.
  for (int i = 0; i < 252; ++i) {
    stream.push_back(253);
    stream.insert(stream.end(), 253, 'a');
  }
  stream.push_back(237);
  stream.insert(stream.end(), 237, 'b');
  stream.push_back(0);
  {
    EditorRig rig;
    const EditResult r = rig.run(rig.request(rig.store(stream), 78, 20), "xyz<Esc>");
    // Had one letter been taken, Esc would have asked about the change and returned 8.
    EXPECT_EQ(r.result, 0) << "typing at the limit changes nothing";
  }
  EditorRig rig;
  const EditResult r =
      rig.run(rig.request(rig.store(stream), 78, 20), "<Enter><Enter><F7>");
  ASSERT_EQ(r.result, 1);
  // The first line break is taken at exactly 64500 bytes, the second not.
  EXPECT_EQ(rig.texts().object_size(r.new_text), stream.size() + 1);
}

TEST(LongTextEditor, ABlankDeletedBetweenRunsTooLongToMergeKeepsTheWordInOneRun) {
  // A run of 200 characters ending in "abc", then one of 100 starting
  // with " def": Del on that blank would leave "abc" and "def" a word over
  // two runs; "def" moves to the end of the first run.
  std::vector<uint8_t> stream = {200};
  stream.insert(stream.end(), 197, 'x');
  stream.insert(stream.end(), {'a', 'b', 'c', 100, ' ', 'd', 'e', 'f', ' '});
  stream.insert(stream.end(), 95, 'y');
  stream.push_back(0);
  EditorRig rig;
  EditRequest r = rig.request(rig.store(stream), 78, 10);
  // The blank: the sentinel, run one (202 bytes), run two's length byte.
  r.modes.start_position = 1 + 202 + 1;
  // The X shows that the cursor still stands between "abc" and "def" after "def" has changed runs.
  // The first run grows from 200 to 203 by the move and to 204 by the X.
  const EditResult result = rig.run(r, "<Del>X<F7>");
  const ObjectBuffer& saved = rig.texts().read(result.new_text);
  ASSERT_GE(saved.size(), 205u);
  EXPECT_EQ(saved.data()[0], 204) << "abc, X and def in the first run";
  // Index 198 is the length byte plus the 197 x's, so the seven characters from there end the
  // first run.
  EXPECT_EQ(std::string(saved.data().begin() + 198, saved.data().begin() + 205),
            "abcXdef");
  EXPECT_EQ(saved.data()[205], 96) << "the second run keeps the rest";
}

TEST(LongTextEditor, CtrlEnterIsRefused) {
  EditorRig rig;
  const EditResult r =
      rig.run(rig.request(rig.store_text("ab")), "<Right><CEnter><F7>");
  // 20 is F7's result for an unchanged text, so the key inserted nothing.
  EXPECT_EQ(r.result, 20);
}

TEST(LongTextEditor, AttributeCodesColourTheirCharactersAndTakeNoRoom) {
  // "a", bold on, "bc", bold off, "d"
  const std::vector<uint8_t> stream = {1,   'a', 254, 5,  66, 1, 1, 0, 1, 2,   'b',
                                       'c', 254, 5,   66, 1,  1, 1, 0, 1, 'd', 0};
  EditorRig rig;
  const EditRequest r = rig.request(rig.store(stream));
  rig.run(r, "<Esc>");
  EXPECT_EQ(rig.window(r)[0], "abcd");
  // One value per visible character: b and c stand between the two codes and are drawn bright, a
  // and d are plain.
  const uint8_t attrs[] = {0x07, 0x0F, 0x0F, 0x07};
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(rig.screen().cell(r.row, r.column + c).attr, attrs[c]);
}

TEST(LongTextEditor, KeysOfOtherGroupsGoThroughTheHost) {
  // The designer's keys reach groups 4 and 10; underline (F8) and blocks
  // (Alt+F4) are the editor's own and run in group 9.
  EditorRig rig;
  EditRequest r = rig.request(rig.store_text("abc"));
  r.modes.designer_mode = true;
  rig.run(r, "<F4><F8><AltF4><Esc>");
  // The pair is function, then group: F4 arrives as function 3 of group 10. The lists are compared
  // whole, so a call made for the editor's own keys would fail the test.
  EXPECT_EQ(rig.host().calls, (std::vector<std::pair<int, int>>{{3, 10}}));
  EXPECT_EQ(rig.host().groups, (std::vector<int>{9}));
}

TEST(LongTextEditor, StartPositionPutsItsLineOnRowSeven) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "line" + std::to_string(i) + "\n";
  EditorRig rig;
  EditRequest r = rig.request(rig.store_text(text), 10, 12);
  // Position of "line20": sentinel, then 20 lines of (run of n, n chars,
  // n, break).
  uint16_t at = 1;
  for (int i = 0; i < 20; ++i)
    at += static_cast<uint16_t>(("line" + std::to_string(i)).size() + 3);
  // The sum ends on the length byte of the run of "line20", and the cursor must stand on its first
  // character: 1 + 10 * 8 + 10 * 9 = 171, plus 1.
  r.modes.start_position = static_cast<uint16_t>(at + 1);
  const EditResult result = rig.run(r, "X<F7>");
  EXPECT_EQ(rig.window(r)[7], "Xline20");
  EXPECT_EQ(rig.window(r)[0], "line13");
  EXPECT_NE(rig.text_of(result.new_text).find("Xline20"), std::string::npos);
}

// Random keys: the editor never breaks the buffer, and what it hands back
// loads again.
TEST(LongTextEditor, RandomKeyScriptsKeepTheTextSound) {
  // None of these keys leaves the editor, so a script can run its full length before F7 ends it.
  const std::vector<EditorKey> pool = editor_keys(
      "ab c<Bs><Del><Enter><Left><Right><Up><Down><Home><End><CEnd><WL><WR><CBs>"
      "<PgUp><PgDn><Ins>");
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    // The generator yields the same numbers for a seed everywhere, so a failing seed can be
    // replayed key for key.
    std::mt19937 rng(seed);
    EditorRig rig(8);
    // Widths run from 3 to 11 and heights from 1 to 5, so that wrapping and scrolling happen
    // often. Every third seed runs without wrapping.
    EditRequest r = rig.request(rig.store_text("seed text\nwith two lines"),
                                3 + seed % 9, 1 + seed % 5);
    r.no_wrap = seed % 3 == 0;
    // The editor is driven key by key instead of through a script, so that the buffer can be
    // examined between keys.
    rig.editor().begin(r);
    for (int i = 0; i < 3000 && !rig.editor().done(); ++i) {
      rig.editor().take_key(pool[rng() % pool.size()]);
      if (i % 100 == 0) {
        // A failure at key i points to damage done in the hundred keys before it, since the last
        // check passed.
        ASSERT_EQ(rig.buffer().check_pages(), "") << "key " << i;
        // Runs carry their length at both ends, so the buffer can be walked either way. A run
        // whose two lengths disagree would make the walks differ.
        ASSERT_EQ(rig.buffer().contents_backwards(), rig.buffer().contents());
      }
    }
    rig.editor().take_key(editor_keys("<F7>")[0]);
    const EditResult result = rig.editor().finish();
    if (result.new_text != 0) {
      std::string pages;
      const std::vector<uint8_t> again = rig.repacked(result.new_text, pages);
      EXPECT_EQ(pages, "");
      const ObjectBuffer& saved = rig.texts().read(result.new_text);
      // Loading the saved text and storing it again must give the same bytes.
      EXPECT_EQ(again, std::vector<uint8_t>(saved.data().begin(), saved.data().end()));
    }
  }
}

}  // namespace
}  // namespace zq
