/*
 * Shows errors on the console and decides how the program goes on afterwards. The full path resets
 * output and windows before drawing, then turns the error number and the state of the messages
 * into an After value for the caller. The pop-up path leaves that decision alone and simply
 * returns after a key.
 */
#include "runtime/error_path.h"

#include <string>

namespace zq {

ErrorPath::ErrorPath(Screen& screen, Output& output, Windows& windows,
                     Keyboard& keyboard, Messages& messages)
    : screen_(screen),
      output_(output),
      windows_(windows),
      keyboard_(keyboard),
      messages_(messages) {}

int ErrorPath::dos_error_text(int code) {
  // The position in this list selects the text, so the order must match the numbered texts: code 5
  // at index 2 gives 289 + 2 = 291, and code 32 at index 10 gives 299.
  static constexpr int kCodes[] = {3, 4, 5, 6, 8, 15, 18, 19, 21, 23, 32};
  for (int i = 0; i < static_cast<int>(std::size(kCodes)); ++i) {
    if (kCodes[i] == code) return kFirstDosErrorText + i;
  }
  return 0;
}

ErrorPath::After ErrorPath::show(const ErrorAbort& error, bool batch_mode) {
  // Done before the batch check, so a batch run also ends with default routing.
  output_.set_routing(Routing{});
  if (batch_mode) return After::kEnd;

  screen_.set_current_attribute(screen_.attributes().normal);
  windows_.forget();
  screen_.clear_window(0, 0, Screen::kLastColumn, Screen::kLastRow,
                       screen_.current_attribute());
  // A notice that came with the error (a disk error and its file) stays on
  // the screen above the heading; it would otherwise be cleared unseen.
  std::string notice = error.notice();
  if (error.text() != 0 && messages_.loaded()) {
    notice = messages_.short_text_plain(error.text()) + " " + notice;
  }
  if (!notice.empty()) {
    screen_.set_position(10, 3);
    output_.type(notice);
  }
  if (messages_.loaded()) {
    messages_.message(kHeadingScreen);
  } else {
    screen_.set_position(12, 3);
  }
  output_.space();
  output_.print_number(error.number());

  keyboard_.flush_keys();
  keyboard_.wait_any_key();
  windows_.message_window_close();

  // Tested first, so a negative number ends the program as kEnd even when the messages were not
  // loaded.
  if (error.number() < 0) return After::kEnd;
  if (!messages_.loaded()) return After::kEndUnreadableSystemFile;
  return After::kRestart;
}

void ErrorPath::report_dos_error(int code, bool heading) {
  windows_.popup_open();
  if (heading) messages_.show_text(kDosErrorHeadingText);
  if (code != 0) {
    if (int text = dos_error_text(code); text != 0) {
      messages_.show_text(text);
    } else {
      output_.type(" DOS error no. ");
      output_.print_number(code);
    }
  }
  keyboard_.wait_any_key();
  windows_.popup_close();
}

}  // namespace zq
