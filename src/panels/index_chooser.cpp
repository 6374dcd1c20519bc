/*
 * Lets the user pick from a list in one blocking call. The index list is fetched once; each pass
 * of the loop then redraws the rows, waits for a key and either leaves or updates a local cursor.
 * PanelList::move supplies the scrolling rules, so nothing is kept between calls.
 */
#include "panels/index_chooser.h"

#include <algorithm>
#include <string>

#include "console/commands.h"
#include "panels/panel_list.h"

namespace zq {

int IndexChooser::choose(const PanelDefinition& panel, int prompt) {
  const std::vector<PanelIndex> indexes = panel.indexes();
  // Leaves before the prompt is shown, so this path has no message window to close.
  if (indexes.empty()) return 0;
  Screen& s = p_.screen;
  p_.messages.message(prompt, WindowSide::kTop);
  const std::string index_word = p_.messages.short_text_plain(kIndexText);
  const std::string keys_word = p_.messages.short_text_plain(kKeysText);
  // The same cursor steps as the panel list, over the same 16 rows.
  PanelList::Cursor c;
  const int count = static_cast<int>(indexes.size());
  int chosen = 0;
  for (;;) {
    // Wipes the previous pass, including its highlighted row and any rows a shorter page no longer
    // fills.
    s.clear_window(0, kFirstRow, Screen::kLastColumn, kFirstRow + kRows - 1,
                   s.attributes().normal);
    for (int i = 0; i < kRows && c.first_shown + i < count; ++i) {
      const PanelIndex& index = indexes[static_cast<size_t>(c.first_shown + i)];
      std::string line =
          index_word + " " + std::to_string(index.number) + "   " + keys_word;
      for (size_t k = 0; k < index.key_fields.size(); ++k) {
        line += (k == 0 ? " " : ", ") + std::to_string(index.key_fields[k]);
      }
      s.set_position(kFirstRow + i, 2);
      s.put_text(line);
      // With first_shown 5 and selected 7, i = 2 matches and screen row 10 is marked.
      if (c.first_shown + i == c.selected) {
        s.set_position(kFirstRow + i, 1);
        s.set_attributes(s.attributes().input, 78);
      }
    }
    s.set_position(kFirstRow + c.selected - c.first_shown, 2);
    s.show_cursor();
    const Key key = p_.keyboard.read_key();
    if (key.is(kCmdEnter) || key.is(kCmdTab)) {
      chosen = indexes[static_cast<size_t>(c.selected)].number;
      break;
    }
    // chosen is still 0 here, and the break still reaches the window close below.
    if (key.is(kCmdEscape) || key.is(kCmdHelp) || key.is(kCmdExit)) break;
    // Plain characters are passed over without a beep.
    if (!key.is_command || key.code == kCmdNone) continue;
    const bool movement = key.code == kCmdUp || key.code == kCmdDown ||
                          key.code == kCmdHome || key.code == kCmdEnd ||
                          key.code == kCmdPageUp || key.code == kCmdPageDown;
    if (movement) {
      c = PanelList::move(c, key.code, count);
    } else {
      p_.keyboard.error_signal();  // any other command
    }
  }
  p_.windows.message_window_close();
  return chosen;
}

}  // namespace zq
