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
#include <string_view>
#include <vector>

#include "console/help_topic.h"
#include "console/keyboard.h"
#include "console/output.h"
#include "console/screen.h"
#include "console/screen_text.h"
#include "console/windows.h"
#include "storage/object_store.h"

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
  // String k (from 0) of the text list in directory element `record`;
  // empty when there is none.
  virtual std::vector<uint8_t> list_text(int record, int k) = 0;
};

class Messages {
 public:
  static constexpr int kMaxShownChars = 78;
  static constexpr int kShortTexts = 320;
  static constexpr int kDefaultHelpScreen = 66;

  Messages(Screen& screen, Windows& windows, Keyboard& keyboard, ScreenText& text);

  void set_source(MessageSource* source) { source_ = source; }
  bool loaded() const { return source_ != nullptr && source_->loaded(); }

  void show_text(int t);
  void show_text_padded(int t, int width);
  void show_screen(int n, int row, int col, int width, int height);
  // A screen in the text rows of the open message window: its ";" and ":"
  // lines are the window's title and prompt.
  void show_window_screen(int n);
  // The window opens on the side `side` names, or by the write position.
  void message(int n, WindowSide side = WindowSide::kNone);
  void message_keep_cursor(int n, WindowSide side = WindowSide::kNone);
  void message_text(int t);
  void message_and_wait(int t);
  void message_then_close(int n);
  // Draws the screen object `pointer` of the open structure file (a help
  // text) in the text rows of the message window, which the caller has
  // opened; pointer 0 draws the system-file screen requested last (screen
  // 66 before any).
  void message_from_file(ObjectStore& structure, uint32_t pointer);
  // As message_and_wait for string k of the text list `record`, with
  // `tail` written after it.
  void list_message_and_wait(int record, int k, std::string_view tail = {});

  // The plain characters of short text t (attribute changes dropped).
  std::string short_text_plain(int t);
  // Screen n in its stored form, for drawing elsewhere; empty when there
  // is none. Does not change the help topic.
  std::vector<uint8_t> screen_stream(int n);

  // The help topic: every screen shown here becomes it.
  HelpTopic& help() { return help_; }

 private:
  // Draws one string at the write position.
  void show_string(const std::vector<uint8_t>& stream);

  Screen& screen_;
  Windows& windows_;
  Keyboard& keyboard_;
  ScreenText& text_;
  MessageSource* source_ = nullptr;
  int last_screen_ = kDefaultHelpScreen;
  HelpTopic help_;
};

}  // namespace zq

#endif  // ZQ_CONSOLE_MESSAGES_H_
