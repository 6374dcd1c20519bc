/*
 * Draws small streams built with ContentWriter onto a fake console and reads the resulting rows
 * and attributes back from the screen. The cases cover line breaking, separator and prompt lines,
 * placeholders, continuation in a second window and the choice of attribute for emphasis. One text
 * object serves a whole test, so each new drawing must also start free of the state the previous
 * one left.
 */
#include "console/screen_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/env.h"
#include "testing/fake_console.h"

namespace zq {
namespace {

class ScreenTextTest : public ::testing::Test {
 protected:
  BreakFlag flag_;
  testing::FakeConsole console_{flag_};
  Screen screen_{console_};
  ScreenText text_{screen_};

  std::string at(int row, int col, int n) { return screen_.row_text(row).substr(col, n); }

  // Passes false for user_text, so lines beginning with ";" would be special here. The default
  // place, row 2 and column 1, is why the checks read from there.
  void draw(std::vector<uint8_t> stream, int width, int lines, int row = 2, int col = 1) {
    text_.draw_text_box(stream, {row, col, width, lines}, ScreenText::WindowMode::kFull, false);
  }
};

TEST_F(ScreenTextTest, LineBreakingCases) {
  // After "abcd " three columns remain, too few for "efghij", so the word moves down whole.
  draw(ContentWriter().text("abcd efghij").finish(), 8, 3);
  EXPECT_EQ(at(2, 1, 8), "abcd    ");
  EXPECT_EQ(at(3, 1, 8), "efghij  ");

  draw(ContentWriter().text("abcdefgh").finish(), 5, 3);
  EXPECT_EQ(at(2, 1, 5), "abcde");
  EXPECT_EQ(at(3, 1, 5), "fgh  ");

  // The placeholder splits the text into two runs. The second has no blank and meets a line
  // already begun, so it moves down instead of being cut.
  draw(ContentWriter().text("abc").placeholder(1, 0).text("defghijklm").finish(), 10, 3);
  EXPECT_EQ(at(2, 1, 10), "abc       ");
  EXPECT_EQ(at(3, 1, 10), "defghijklm");

  // Both blanks at the break disappear; otherwise the second line would begin with one.
  draw(ContentWriter().text("abcdefghij  xyz").finish(), 10, 3);
  EXPECT_EQ(at(2, 1, 10), "abcdefghij");
  EXPECT_EQ(at(3, 1, 10), "xyz       ");

  draw(ContentWriter().text("abcdefghij").line_break().text("k").finish(), 10, 3);
  EXPECT_EQ(at(3, 1, 10), "k         ") << "a full line and its break take one line";
}

TEST_F(ScreenTextTest, FitRunReportsTheColumnsLeftEmpty) {
  struct Counter : RunWriter {
    std::string written;
    int empty = 0;
    void write(std::span<const uint8_t> c) override { written.append(c.begin(), c.end()); }
    void leave_empty(int n) override { empty += n; }
  } out;
  const std::string run = "abcd efghij";
  int room = 8;
  auto rest = fit_run({reinterpret_cast<const uint8_t*>(run.data()), run.size()}, room, 8, out);
  EXPECT_EQ(out.written, "abcd ");
  EXPECT_EQ(out.empty, 3);
  EXPECT_EQ(rest.size(), 6u);
  // Room is 0 although three columns stayed empty: the line is closed, and the caller must start
  // another.
  EXPECT_EQ(room, 0);
}

TEST_F(ScreenTextTest, SeparatorLinesOutsideAndInsideTheMessageWindow) {
  std::vector<uint8_t> stream = ContentWriter().text(";Title").line_break().text("body").finish();
  // The window covers columns 1 to 20, so the joints fall just outside it in columns 0 and 21, and
  // the title starts four columns in, at column 5. The rule uses up row 2, which puts the body in
  // row 3.
  text_.draw_screen_text(stream, {2, 1, 20, 4}, false);
  EXPECT_EQ(static_cast<uint8_t>(at(2, 0, 1)[0]), 195);
  EXPECT_EQ(static_cast<uint8_t>(at(2, 21, 1)[0]), 180);
  EXPECT_EQ(at(2, 5, 5), "Title");
  EXPECT_EQ(static_cast<uint8_t>(at(2, 1, 1)[0]), 196);
  EXPECT_EQ(at(3, 1, 4), "body");

  // In the message window the title goes on the frame row and the next
  // line starts on the window's first row.
  text_.draw_screen_text(stream, {18, 1, 78, 6}, true);
  EXPECT_EQ(at(17, 5, 5), "Title");
  EXPECT_EQ(at(18, 1, 4), "body");

  // A ":" line is the prompt: the cursor ends up after it.
  std::vector<uint8_t> prompt =
      ContentWriter().text(":Choice?").line_break().text("1 one").finish();
  // The prompt row is 18 + 6 - 1 = 23. Seven characters from column 5 leave the cursor at column
  // 12, though the body was drawn later.
  text_.draw_screen_text(prompt, {18, 1, 78, 6}, true);
  EXPECT_EQ(at(23, 5, 7), "Choice?");
  EXPECT_EQ(at(18, 1, 5), "1 one");
  ASSERT_TRUE(text_.prompt_position());
  EXPECT_EQ(screen_.get_position(), (ScreenPosition{23, 12}));
}

TEST_F(ScreenTextTest, PlaceholdersArrowAndAttributes) {
  // Two letters, twelve blank columns and the bar make up the fifteen columns checked.
  draw(ContentWriter().text("A:").placeholder(2, 12).text("|").finish(), 40, 1);
  EXPECT_EQ(at(2, 1, 15), "A:            |");

  ContentWriter twelve;
  for (int i = 0; i < 12; ++i) twelve.text("line " + std::to_string(i)).line_break();
  text_.draw_text_box(twelve.finish(), {5, 10, 20, 4}, ScreenText::WindowMode::kFull, true);
  EXPECT_EQ(at(8, 10, 6), "line 3");
  EXPECT_EQ(static_cast<uint8_t>(at(8, 29, 1)[0]), ScreenText::kMoreArrow);
  EXPECT_FALSE(text_.finished());
  text_.draw_text_continue({5, 10, 20, 4});
  EXPECT_EQ(at(5, 10, 6), "line 4");

  // Emphasis takes the screen attributes the database's settings gave.
  screen_.attributes() = {0x07, 0x4E, 0x1B, 0x2C, 0x70};
  screen_.set_current_attribute(0x07);
  // Bit 2 is still on when 3 is switched on, so the last letter has both bits set and takes the
  // third emphasis colour.
  draw(ContentWriter().text("a").attribute(1, true).text("b").attribute(1, false).text("c")
           .attribute(2, true).text("u").attribute(3, true).text("w").finish(),
       10, 1);
  EXPECT_EQ(screen_.cell(2, 1).attr, 0x07);
  EXPECT_EQ(screen_.cell(2, 2).attr, 0x4E) << "bold: byte 1";
  EXPECT_EQ(screen_.cell(2, 3).attr, 0x07);
  EXPECT_EQ(screen_.cell(2, 4).attr, 0x1B) << "underline: byte 2";
  EXPECT_EQ(screen_.cell(2, 5).attr, 0x2C) << "both: byte 3";
  screen_.attributes() = {0x07, 0x0F, 0x01, 0x09, 0x70};
  // Emphasis that equals the base attribute falls back to the normal one.
  screen_.set_current_attribute(0x0F);
  draw(ContentWriter().attribute(1, true).text("b").finish(), 10, 1);
  EXPECT_EQ(screen_.cell(2, 1).attr, 0x07);
}

}  // namespace
}  // namespace zq
