/*
 * Fetches numbered texts and screens from the message source and draws them, either at the write
 * position or in the message window. The window operations open the window first and draw
 * afterwards, because drawing in it is skipped while the window has no top row. Drawing a numbered
 * screen also records it as the help topic and as the screen to repeat later; short texts leave
 * both alone.
 */
#include "console/messages.h"

#include <algorithm>

namespace zq {

Messages::Messages(Screen& screen, Windows& windows, Keyboard& keyboard, ScreenText& text)
    : screen_(screen), windows_(windows), keyboard_(keyboard), text_(text) {}

void Messages::show_text(int t) {
  if (!loaded()) return;
  show_string(source_->short_text(t));
}

void Messages::show_string(const std::vector<uint8_t>& stream) {
  const ScreenPosition at = screen_.get_position();
  // Limits the line to what is left of the row: at column 0 of 80 that is 78 characters, at column
  // 10 it is 70.
  const int width = std::min(kMaxShownChars, Screen::kColumns - at.col);
  text_.draw_text_box(stream, {at.row, at.col, width, 1}, ScreenText::WindowMode::kSingleLine,
                      true);
}

// Blanks the whole width first and then returns to the start, so a short text leaves nothing of a
// longer one behind it.
void Messages::show_text_padded(int t, int width) {
  const int start = screen_.write_offset();
  screen_.repeat_char(' ', width);
  screen_.set_write_offset(start);
  show_text(t);
}

void Messages::show_screen(int n, int row, int col, int width, int height) {
  if (!loaded()) return;
  last_screen_ = n;
  help_.topic = n;
  text_.draw_screen_text(source_->screen(n), {row, col, width, height}, false);
}

void Messages::show_window_screen(int n) {
  if (!loaded()) return;
  const int top = windows_.message_window_top();
  // Leaves before the number is recorded, so a screen that could not be drawn does not become the
  // help topic.
  if (top < 0) return;
  last_screen_ = n;
  help_.topic = n;
  text_.draw_screen_text(source_->screen(n), {top, 1, 78, Windows::kWindowTextRows}, true);
}

void Messages::message_from_file(ObjectStore& structure, uint32_t pointer) {
  // Pointer 0 goes through the numbered path and so sets the help topic again; an object from the
  // structure file does not touch it.
  if (pointer == 0) {
    show_window_screen(last_screen_);
    return;
  }
  const int top = windows_.message_window_top();
  if (top < 0) return;
  const ObjectBuffer& object = structure.read(pointer);
  if (object.is_placeholder()) return;
  const std::vector<uint8_t> stream(object.data().begin(), object.data().end());
  text_.draw_screen_text(stream, {top, 1, 78, Windows::kWindowTextRows}, true);
}

// Leaves the window open, so closing it is up to the caller.
void Messages::message(int n, WindowSide side) {
  if (!loaded()) return;
  windows_.message_window_open(side);
  show_window_screen(n);
}

void Messages::message_keep_cursor(int n, WindowSide side) {
  const int saved = screen_.write_offset();
  message(n, side);
  screen_.set_write_offset(saved);
}

void Messages::message_text(int t) {
  if (!loaded()) return;
  windows_.message_window_open();
  show_text(t);
  screen_.put_char(' ');
}

void Messages::message_and_wait(int t) {
  if (!loaded()) return;
  message_text(t);
  keyboard_.wait_any_key();
  windows_.message_window_close();
}

void Messages::list_message_and_wait(int record, int k, std::string_view tail) {
  if (!loaded()) return;
  windows_.message_window_open();
  show_string(source_->list_text(record, k));
  screen_.put_char(' ');
  screen_.put_text(tail);
  keyboard_.wait_any_key();
  windows_.message_window_close();
}

void Messages::message_then_close(int n) {
  if (!loaded()) return;
  message(n);
  Key key = keyboard_.read_key();
  // Echoes a typed character after the prompt; command keys have no character to show.
  if (!key.is_command) screen_.put_char(static_cast<uint8_t>(key.code));
  const int top = windows_.message_window_top();
  if (top >= 0) {
    // The bounds are inclusive, hence the -1 for the last text row.
    screen_.clear_window(1, top, 78, top + Windows::kWindowTextRows - 1,
                         screen_.attributes().normal);
  }
  windows_.message_window_close();
}

std::vector<uint8_t> Messages::screen_stream(int n) {
  if (!loaded()) return {};
  return source_->screen(n);
}

std::string Messages::short_text_plain(int t) {
  if (!loaded()) return {};
  const std::vector<uint8_t> text = source_->short_text(t);
  ContentReader reader(text);
  std::string out;
  for (ContentItem item = reader.next(); item.kind != ContentItem::Kind::kEnd;
       item = reader.next()) {
    // Only runs carry characters; the other items are passed over until the end item stops the
    // loop.
    if (item.kind == ContentItem::Kind::kRun) out.append(item.bytes.begin(), item.bytes.end());
  }
  return out;
}

}  // namespace zq
