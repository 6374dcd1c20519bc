#include "lists/help_viewer.h"

#include "console/screen_text.h"
#include "lists/saved_screen.h"

namespace zq {
namespace {

// Where the viewer's text goes: the message window (six rows) or the
// whole screen.
struct Page {
  ScreenText::Window window;
  bool in_message_window;
};

Page message_window_page(const SavedScreen& saved) {
  return {{saved.message_window_top(), 1, 78, Windows::kWindowTextRows}, true};
}

Page full_screen_page() {
  return {
      {HelpViewer::kFullScreenTop, 1, 78, Screen::kRows - HelpViewer::kFullScreenTop},
      false};
}

}  // namespace

int HelpViewer::screen_for_topic(int t) {
  return t % 2 == 0 && t != kEvenTopicOwnHelp ? t + 1 : t;
}

void HelpViewer::run() {
  HelpTopic& help = p_.messages.help();
  if (help.topic == HelpTopic::kNone) return;
  Screen& screen = p_.screen;
  SavedScreen saved(screen);
  HelpTopic saved_help = help;
  Page page = message_window_page(saved);
  // The viewer draws with a drawing state of its own, so that a text the
  // interrupted work was drawing in parts goes on where it stopped.
  ScreenText text(screen);
  const auto clear_page = [&] {
    const ScreenText::Window& w = page.window;
    if (page.in_message_window) {
      screen.clear_window(0, w.row - 1, Screen::kLastColumn, w.row + w.lines,
                          screen.attributes().normal);
      p_.windows.draw_frame(1, w.row, 78, w.row + w.lines - 1);
    } else {
      // The page takes the whole screen, the row of a window frame drawn
      // before too.
      screen.clear_window(0, 0, Screen::kLastColumn, Screen::kLastRow,
                          screen.attributes().normal);
    }
  };
  const auto show = [&](const std::vector<uint8_t>& stream) {
    clear_page();
    text.draw_screen_text(stream, page.window, page.in_message_window);
  };

  if (help.topic == HelpTopic::kField && help.field_help_text != 0 && p_.stored_text) {
    show(p_.stored_text(help.field_help_text));
  } else if (help.topic == HelpTopic::kField) {
    show(p_.messages.screen_stream(kFieldKindScreens + help.field_picture_kind));
  } else {
    show(p_.messages.screen_stream(screen_for_topic(help.topic)));
  }
  int topic = kFirstGeneralScreen;

  // F3 and Ctrl+F1 are the viewer's own keys while it reads.
  HeldHotKeys held(p_.keyboard);
  for (;;) {
    if (page.in_message_window) {
      const ScreenText::Window& w = page.window;
      screen.set_position(w.row + w.lines, 3);
      screen.put_text(p_.messages.short_text_plain(text.finished() ? kPressAnyKeyText
                                                                   : kMoreFollowsText));
    }
    screen.set_cursor_visible(false);
    const Key key = p_.keyboard.read_key();
    const uint8_t scan = p_.keyboard.last_scan();
    if (scan == kF3Scan) {
      if (p_.special_run_mode && p_.special_run_mode()) break;
      page = topic == kFirstGeneralScreen || topic == kSecondGeneralScreen
                 ? full_screen_page()
                 : message_window_page(saved);
      show(p_.messages.screen_stream(topic));
      topic = topic == kFirstGeneralScreen ? kSecondGeneralScreen : kFirstGeneralScreen;
      continue;
    }
    if (scan == kShiftF3Scan) {
      const bool special = p_.special_run_mode && p_.special_run_mode();
      if (!special && saved_help.topic == HelpTopic::kField && p_.edit_field_help) {
        if (const std::optional<uint32_t> at =
                p_.edit_field_help(saved_help.field_help_text)) {
          saved_help.field_help_text = *at;
        }
      }
      break;
    }
    if (key.is(kCmdEnter) || key.is(kCmdEscape)) break;
    if (text.finished()) break;
    clear_page();
    text.draw_text_continue(page.window);
  }

  saved.restore();
  help = saved_help;
}

}  // namespace zq
