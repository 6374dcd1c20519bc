// Messages and screens by number, from the system file.
//
// Short texts 1..320 are one-line strings; screens are multi-line texts
// drawn in a given area. Both are read from the system file through a
// MessageSource. Until a source with a loaded message directory is set,
// every operation here does nothing.

#ifndef ZQ_CONSOLE_MESSAGES_H_
#define ZQ_CONSOLE_MESSAGES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/output.h"
#include "console/screen.h"
#include "console/windows.h"

namespace zq {

// The texts of the system file.
class MessageSource {
 public:
  virtual ~MessageSource() = default;
  // The message directory has been read.
  virtual bool loaded() const = 0;
  // Short text t in its stored form (characters and attribute changes).
  virtual std::vector<uint8_t> short_text(int t) = 0;
  // Screen n in its stored form; empty when there is none.
  virtual std::vector<uint8_t> screen(int n) = 0;
};

// Draws stored texts (short texts and screens) on the screen.
class TextDrawer {
 public:
  virtual ~TextDrawer() = default;
  // A one-line text at the write position, at most max_chars characters.
  virtual void draw_line(const std::vector<uint8_t>& text, int max_chars) = 0;
  // A screen text with its top left corner at (row, col) in width x height.
  virtual void draw_screen(const std::vector<uint8_t>& text, int row, int col,
                           int width, int height) = 0;
};

class Messages {
 public:
  static constexpr int kMaxShownChars = 78;
  static constexpr int kShortTexts = 320;

  Messages(Screen& screen, Windows& windows, Keyboard& keyboard);

  void set_source(MessageSource* source) { source_ = source; }
  void set_drawer(TextDrawer* drawer) { drawer_ = drawer; }
  bool loaded() const { return source_ != nullptr && source_->loaded(); }

  void show_text(int t);
  void show_text_padded(int t, int width);
  void show_screen(int n, int row, int col, int width, int height);
  void message(int n);
  void message_keep_cursor(int n);
  void message_text(int t);
  void message_and_wait(int t);
  void message_then_close(int n);

  // The plain characters of short text t (attribute changes dropped).
  std::string short_text_plain(int t);

 private:
  Screen& screen_;
  Windows& windows_;
  Keyboard& keyboard_;
  MessageSource* source_ = nullptr;
  TextDrawer* drawer_ = nullptr;
};

}  // namespace zq

#endif  // ZQ_CONSOLE_MESSAGES_H_
