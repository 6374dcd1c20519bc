// Drawing stored texts (content streams) into a rectangle of the screen.
//
// Runs of characters are broken into lines at blanks; attribute codes
// switch bold and underline; field placeholders leave blank cells for the
// values drawn later; in system texts a line beginning with ";" is a
// separator rule with a title, and inside the message window ";" and ":"
// lines are its title and its prompt. When the window is full the drawing
// stops and remembers where, so it can go on in another window.
//
// Special lines in the message window (the mode of the drawing):
//   1 a system screen in the message window: the first line may be special
//   2 after a ";" line: its title is written on the window's top frame row
//   3 after a ":" line: its prompt is written on the last text row, and the
//     cursor is left at its end when the drawing is over
//   0 once an ordinary line has been drawn

#ifndef ZQ_CONSOLE_SCREEN_TEXT_H_
#define ZQ_CONSOLE_SCREEN_TEXT_H_

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "storage/content_stream.h"
#include "console/screen.h"

namespace zq {

// Where fit_run writes its characters.
class RunWriter {
 public:
  virtual ~RunWriter() = default;
  virtual void write(std::span<const uint8_t> chars) = 0;
  // Columns a line break left empty at the end of a line.
  virtual void leave_empty(int columns) { (void)columns; }
};

// The line-breaking step: writes what fits of `chars` into the `room`
// columns left on a line of a window `width` wide, and returns what is
// still to be drawn. `room` becomes the columns still free.
std::span<const uint8_t> fit_run(std::span<const uint8_t> chars, int& room, int width,
                                 RunWriter& out);

class ScreenText {
 public:
  static constexpr uint8_t kMoreArrow = 25;
  static constexpr uint8_t kRule = 196;
  static constexpr uint8_t kRuleLeft = 195;
  static constexpr uint8_t kRuleRight = 180;

  enum class WindowMode { kFull, kSingleLine };

  struct Window {
    int row = 0;
    int col = 0;
    int width = 0;
    int lines = 0;
  };

  explicit ScreenText(Screen& screen) : screen_(screen) {}

  // A screen of the system file or a help text, from its start; in the
  // message window (whose frame row is window.row - 1 and prompt row
  // window.row + lines - 1) the ";" and ":" lines are special.
  void draw_screen_text(std::span<const uint8_t> text, const Window& window,
                        bool in_message_window);
  // A panel's screen text or a long-text value. Texts typed by users (long
  // texts from the text file or the record images) have no special lines.
  // A full window that cannot show the whole text gets an arrow in its
  // last cell.
  void draw_text_box(std::span<const uint8_t> text, const Window& window, WindowMode mode,
                     bool user_text, int list_column_width = 255);
  // Goes on with a drawing that filled its window, in another window.
  void draw_text_continue(const Window& window);

  bool finished() const { return finished_; }
  std::optional<ScreenPosition> prompt_position() const { return prompt_position_; }

 private:
  class CellWriter;

  void start(std::span<const uint8_t> text, const Window& window, WindowMode mode);
  void draw(std::span<const uint8_t> text, const Window& window, WindowMode mode,
            bool special_first_chars, int special_line_mode, int list_column_width);
  void run();
  void draw_run(std::span<const uint8_t> chars, bool first_of_item);
  bool special_start(std::span<const uint8_t>& chars);
  void attribute_code(std::span<const uint8_t> data);
  void placeholder(int columns);
  void line_break();
  void next_line();
  uint8_t attribute_in_force() const;

  Screen& screen_;

  std::vector<uint8_t> text_;
  ContentReader reader_{{}};
  std::vector<uint8_t> pending_;
  bool finished_ = true;
  bool special_first_chars_ = true;
  WindowMode mode_ = WindowMode::kFull;
  ScreenPosition line_start_;
  int window_width_ = 0;
  int frame_row_ = 0;
  int prompt_row_ = 0;
  int lines_left_ = 0;
  int room_ = 0;
  uint8_t attribute_set_ = 0;
  uint8_t base_attribute_ = 0x07;
  int special_line_mode_ = 0;
  std::optional<ScreenPosition> prompt_position_;
};

}  // namespace zq

#endif  // ZQ_CONSOLE_SCREEN_TEXT_H_
