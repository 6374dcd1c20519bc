/*
 * Checks writing, scrolling, attributes and shifts on the screen's cells, then the frames, popups
 * and message windows drawn over them. Expectations read the cell array directly, so nothing has
 * to be presented first. Where a scroll or a restore matters, each row is first filled with its
 * own letter, so one cell is enough to tell which row ended up where.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include "console/output.h"
#include "console/status_line.h"
#include "console/windows.h"
#include "platform/posix_env.h"
#include "testing/fake_console.h"

namespace zq {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  // Members are constructed in this order and later ones take earlier ones as arguments, so the
  // order must stay.
  PosixEnv posix_;
  testing::ConsoleEnv env_{posix_};
  Screen screen_{env_.console()};
  StatusLine status_{screen_, env_};
  Output output_{screen_, status_, env_.console()};
  Windows windows_{screen_, output_, status_};

  // Rows 0 to 24 become 'A' to 'Y'. The last one leaves the position at 2000 without scrolling, so
  // tests set their own position afterwards.
  void fill_rows_with_their_number() {
    for (int r = 0; r < Screen::kRows; ++r) {
      screen_.set_position(r, 0);
      screen_.repeat_char(static_cast<uint8_t>('A' + r), Screen::kColumns);
    }
  }
};

TEST_F(ScreenTest, TheLastCellDoesNotScrollTheNextCharacterDoes) {
  fill_rows_with_their_number();
  screen_.set_position(24, 79);
  screen_.put_char('!');
  EXPECT_EQ(screen_.cell(24, 79).ch, '!');
  EXPECT_EQ(screen_.cell(1, 0).ch, 'B') << "nothing scrolled yet";
  // The position is now 2000, so this character scrolls first: '!' moves from row 24 to row 23 and
  // '?' lands in row 24, column 0.
  screen_.put_char('?');
  EXPECT_EQ(screen_.cell(0, 0).ch, 'A') << "the status line never scrolls";
  EXPECT_EQ(screen_.cell(1, 0).ch, 'C');
  EXPECT_EQ(screen_.cell(23, 79).ch, '!');
  EXPECT_EQ(screen_.cell(24, 0).ch, '?');
  EXPECT_EQ(screen_.cell(24, 1).ch, ' ');
  EXPECT_EQ(screen_.get_position(), (ScreenPosition{24, 1}));
}

TEST_F(ScreenTest, NewLineAfterAFullRowMakesNoEmptyLine) {
  screen_.set_position(5, 0);
  screen_.repeat_char('x', 80);
  // Eighty characters already ended at row 6, column 0, so this call leaves the position alone and
  // the next one goes to row 7.
  screen_.new_line();
  EXPECT_EQ(screen_.get_position(), (ScreenPosition{6, 0}));
  screen_.new_line();
  EXPECT_EQ(screen_.get_position(), (ScreenPosition{7, 0}));
  // On the last row a full line followed by two new lines scrolls once.
  fill_rows_with_their_number();
  screen_.set_position(24, 0);
  screen_.repeat_char('z', 80);
  screen_.new_line();
  EXPECT_EQ(screen_.cell(24, 0).ch, 'z');
  screen_.new_line();
  EXPECT_EQ(screen_.cell(23, 0).ch, 'z');
  EXPECT_EQ(screen_.cell(24, 0).ch, ' ');
  EXPECT_EQ(screen_.get_position(), (ScreenPosition{24, 0}));
}

TEST_F(ScreenTest, PutTextScrollsOnceForTheWholeRun) {
  fill_rows_with_their_number();
  // This is offset 1995, with five cells left for ten characters. One scroll puts the first five
  // at the end of row 23.
  screen_.set_position(24, 75);
  screen_.put_text("0123456789");
  EXPECT_EQ(screen_.row_text(23).substr(75), "01234");
  EXPECT_EQ(screen_.row_text(24).substr(0, 5), "56789");
  EXPECT_EQ(screen_.cell(1, 0).ch, 'C');
}

TEST_F(ScreenTest, CharactersKeepTheirCellsAttribute) {
  screen_.set_position(3, 3);
  // Colours columns 3 to 6 without moving, so the text starts at column 3 too and its fifth
  // letter, in column 7, keeps 0x07.
  screen_.set_attributes(0x1E, 4);
  screen_.put_text("abcdef");
  EXPECT_EQ(screen_.cell(3, 3).attr, 0x1E);
  EXPECT_EQ(screen_.cell(3, 7).attr, 0x07);
  screen_.set_position(3, 0);
  screen_.replace_attribute(0x70, 0x1E, 10);
  EXPECT_EQ(screen_.cell(3, 4).attr, 0x70);
  EXPECT_EQ(screen_.cell(3, 8).attr, 0x07);
}

TEST_F(ScreenTest, ShiftsMoveOneColumnAndBlankTheFreedCell) {
  screen_.set_position(2, 0);
  screen_.put_text("abcdef");
  // Only columns 1 to 4 take part: 'e' drops out at the right and 'f' in column 5 stays. The shift
  // back leaves the blank in column 4.
  screen_.shift_right(1, 2, 4, 2);
  EXPECT_EQ(screen_.row_text(2).substr(0, 6), "a bcdf");
  screen_.shift_left(1, 2, 4, 2);
  EXPECT_EQ(screen_.row_text(2).substr(0, 6), "abcd f");
}

TEST_F(ScreenTest, FrameAtTheEdgeDrawsOnlyWhatIsOnTheScreen) {
  // The arguments give the inside of the frame, so its top and left edges would lie at row -1 and
  // column -1 and are dropped.
  windows_.draw_frame(0, 0, 9, 2);
  EXPECT_EQ(screen_.cell(3, 0).ch, 0xC4);
  EXPECT_EQ(screen_.cell(3, 10).ch, 0xD9);
  EXPECT_EQ(screen_.cell(0, 10).ch, 0xB3);
  EXPECT_EQ(screen_.cell(0, 0).ch, ' ');
  windows_.draw_frame(1, 1, 78, 1);
  EXPECT_EQ(screen_.cell(0, 0).ch, 0xDA);
  EXPECT_EQ(screen_.cell(2, 79).ch, 0xD9);
  EXPECT_EQ(screen_.cell(1, 79).ch, 0xB3);
}

TEST_F(ScreenTest, PopupSideFollowsTheWritePositionAndRestores) {
  fill_rows_with_their_number();
  // One position in each half: from row 5 the popup opens at row 14, from row 12 at row 2.
  for (auto [row, top] : {std::pair{5, 14}, std::pair{12, 2}}) {
    screen_.set_position(row, 7);
    windows_.popup_open();
    EXPECT_EQ(screen_.cell(top, 0).ch, 0xDA) << row;
    EXPECT_EQ(screen_.get_position(), (ScreenPosition{top + 1, 1}));
    windows_.popup_close();
    EXPECT_EQ(screen_.cell(top, 0).ch, 'A' + top);
    EXPECT_EQ(screen_.get_position(), (ScreenPosition{row, 7}));
  }
}

TEST_F(ScreenTest, MessageWindowOnTheOtherSideRestoresTheFirst) {
  fill_rows_with_their_number();
  screen_.set_position(12, 0);
  EXPECT_EQ(windows_.message_window_open(), Windows::kTopWindowTop);
  EXPECT_EQ(screen_.cell(0, 0).ch, 0xDA);
  // Opening on the other side must first put back the rows under the top window. The position
  // restored at the end is the one from before either window.
  EXPECT_EQ(windows_.message_window_open(WindowSide::kBottom), Windows::kBottomWindowTop);
  EXPECT_EQ(screen_.cell(0, 0).ch, 'A') << "top rows came back";
  EXPECT_EQ(screen_.cell(5, 5).ch, 'F');
  EXPECT_EQ(screen_.cell(17, 0).ch, 0xDA);
  windows_.message_window_close();
  EXPECT_EQ(screen_.cell(17, 0).ch, 'R');
  EXPECT_EQ(screen_.get_position(), (ScreenPosition{12, 0}));
}

}  // namespace
}  // namespace zq
