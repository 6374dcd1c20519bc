// The help viewer (F3, function 23 of group 9): the help of the place the
// user is at, then the general help pages.
//
// The first text depends on the help topic the program keeps:
//   1 (a field is entered)  the field's own help text, else the general
//                           help of its kind of picture (screen 248 + kind)
//   t                       screen t + 1 when t is even and not 12 (the
//                           even screens are menus and prompts, the odd
//                           screen after each is their help), else t
// shown in the message window. Then, states of the viewer:
//   window   a text in the message window; F3 -> full (screen 11)
//   full     a general page over the whole screen; F3 -> full with the
//            other page (11 and 13 alternate)
// In both, a key other than F3, Shift+F3, Enter and Esc shows the next part
// of a text that goes on, and ends the viewer after its last part; Enter
// and Esc end it at once. Shift+F3 on the help of a field edits the
// field's own help text (not in the special run modes) and ends the
// viewer; F3 then shows the new text. The screen, the cursor, the drawing state of the
// interrupted work and its help topic are all as they were afterwards.

#ifndef ZQ_LISTS_HELP_VIEWER_H_
#define ZQ_LISTS_HELP_VIEWER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/windows.h"

namespace zq {

class HelpViewer {
 public:
  static constexpr int kFirstGeneralScreen = 11;
  static constexpr int kSecondGeneralScreen = 13;
  // The one even screen that is its own help.
  static constexpr int kEvenTopicOwnHelp = 12;
  // Screen 248 + the picture kind: the help of a kind of field.
  static constexpr int kFieldKindScreens = 248;
  static constexpr int kPressAnyKeyText = 21;
  static constexpr int kMoreFollowsText = 22;
  static constexpr uint8_t kF3Scan = 0x3D;
  static constexpr uint8_t kShiftF3Scan = 0x56;
  // The full-screen pages start under the status line.
  static constexpr int kFullScreenTop = 1;

  struct Parts {
    Screen& screen;
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
    // The stored help text at a position of the structure file (a field's
    // own help); empty when there is none or no database is open.
    std::function<std::vector<uint8_t>(uint32_t)> stored_text;
    // The program runs in a special mode (batch, maintenance, a fixed
    // database): F3 in the viewer ends it.
    std::function<bool()> special_run_mode;
    // Edits the help text of the field being entered, whose text is now at
    // the given position (0 none); the new position when it was changed.
    std::function<std::optional<uint32_t>(uint32_t)> edit_field_help = {};
  };

  explicit HelpViewer(const Parts& parts) : p_(parts) {}

  // Shows the help of the current topic; nothing when the topic is 0.
  void run();

  // The screen whose help topic t shows first (t not 0 or 1).
  static int screen_for_topic(int t);

 private:
  Parts p_;
};

}  // namespace zq

#endif  // ZQ_LISTS_HELP_VIEWER_H_
