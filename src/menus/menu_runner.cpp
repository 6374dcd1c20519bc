/*
 * Drives the menus a user works with: load and draw the current menu, read a number at the input
 * position, carry out the entry, and start again. draw() has to come before read_number(), which
 * types its field wherever the cursor was left. The current menu and the way back to the first one
 * are local to run(), so a new call starts at the first menu. Panels, reports and maintenance are
 * handed to p_.actions, after which the loop redraws the menu.
 */
#include "menus/menu_runner.h"

#include <string>

namespace zq {
namespace {

// The line editor's result for Esc on a changed field, and what commands
// other than Enter, Tab and Shift+Tab end it with (the command + 10).
constexpr int kEscChanged = 8, kCommandOffset = 10;

}  // namespace

MenuRunner::Outcome MenuRunner::run() {
  uint32_t current = p_.menus.first_menu();
  // The menus that led to the current one, the first menu at the bottom.
  std::vector<uint32_t> way_back;
  for (;;) {
    // Held for the whole turn, since `entry` below refers into it, and loaded again on the next
    // one, so edits show up.
    const UserMenu menu = p_.menus.load(current);
    draw(menu);
    const int n = read_number();
    if (n == kEditMenus) {
      if (p_.edit_menus) {
        p_.edit_menus(current);
      } else {
        p_.keyboard.error_signal();
      }
      continue;
    }
    if (n <= 0) {
      if (way_back.empty()) return Outcome::kLeft;
      // With first menu A and then B on the way back, Enter alone (0) goes to B and leaves A
      // remembered; Esc (-1) goes to A and forgets the rest. The number is read before the vector
      // is changed.
      current = n < 0 ? way_back.front() : way_back.back();
      if (n < 0) {
        way_back.clear();
      } else {
        way_back.pop_back();
      }
      continue;
    }
    const MenuEntry& entry = menu.entry(n);
    if (entry.type == MenuEntryType::kEmpty) {
      p_.keyboard.error_signal();
      continue;
    }
    // A refused password gives no beep; the menu is simply drawn again.
    if (entry.has_password() && !password_given(entry)) continue;
    switch (entry.type) {
      case MenuEntryType::kOpenPanel:
        open_panel(entry, entry.key_text());
        break;
      case MenuEntryType::kOpenPanelAtTypedKey: {
        p_.messages.message_text(kTypedKeyText);
        const std::optional<std::string> typed = p_.dialogs.edit_line();
        p_.windows.message_window_close();
        // Without an answer no panel is opened and the menu comes back.
        if (typed)
          open_panel(entry, std::vector<uint8_t>(typed->begin(), typed->end()));
        break;
      }
      case MenuEntryType::kRunReport:
        if (entry.object == 0) {
          p_.keyboard.error_signal();
        } else {
          p_.actions.run_report(entry.object);
        }
        break;
      case MenuEntryType::kStandardPanelWork:
        return Outcome::kStandardPanelWork;
      case MenuEntryType::kReportList:
        p_.actions.report_list();
        break;
      case MenuEntryType::kSubmenu:
        if (entry.object == 0) {
          p_.keyboard.error_signal();
          break;
        }
        // Deeper than the remembered levels the submenu is shown all the
        // same; going back then skips the menu it was reached from.
        if (way_back.size() < static_cast<size_t>(kMaxLevels))
          way_back.push_back(current);
        current = entry.object;
        break;
      case MenuEntryType::kOutsideProgram:
        // Only a resident shell program could start it, and none runs
        // here: a command stored in a database file is never run.
        if (entry.object == 0) {
          p_.keyboard.error_signal();
        } else {
          p_.messages.message_and_wait(kNoShellText);
        }
        break;
      case MenuEntryType::kMaintenance:
        p_.actions.maintenance();
        break;
      // Already turned away above; listed so that the switch names this type too.
      case MenuEntryType::kEmpty:
        break;
    }
  }
}

void MenuRunner::draw(const UserMenu& menu) {
  p_.windows.forget();
  p_.windows.clear_screen();
  p_.text.draw_screen_text(p_.menus.text(menu.screen_text),
                           {1, 0, Screen::kColumns, 24}, false);
  // Row 0, column 0 means no position was set: the cursor then stays where the text ended.
  if (menu.input_row != 0 || menu.input_col != 0) {
    p_.screen.set_position(menu.input_row, menu.input_col);
  }
}

int MenuRunner::read_number() {
  // Taken once, so that a new try after a beep is typed at the same place.
  const ScreenPosition at = p_.screen.get_position();
  for (;;) {
    p_.messages.help().topic = kHelpScreen;
    // A new blank field for each try, so a refused number does not remain in it.
    std::vector<uint8_t> field(kNumberDigits, ' ');
    Key ending;
    const int result =
        p_.dialogs.run_line_editor(field, at.row, at.col, {}, nullptr, &ending);
    // Esc can show as the ending key or, on a changed field, as the result, so both are tested.
    if (ending.is(kCmdEscape) || result == kEscChanged) return -1;
    // F1 is treated like Enter alone, one menu back.
    if (result == kCmdHelp + kCommandOffset) return 0;
    // The scan code is looked at only when a command ended the field.
    if (result >= kCommandOffset && p_.keyboard.last_scan() == kEditMenusScan)
      return kEditMenus;
    std::string digits;
    bool valid = true;
    for (uint8_t c : field) {
      // Blanks are skipped wherever they are, so "7 " and " 7" both give 7.
      if (c == ' ') continue;
      if (c < '0' || c > '9') valid = false;
      digits += static_cast<char>(c);
    }
    // Just Enter goes back on an empty field; Tab on one falls through to the beep.
    if (valid && digits.empty() && ending.is(kCmdEnter)) return 0;
    if (valid && !digits.empty()) {
      // The field has two positions, so the conversion cannot overflow. "0" and "00" fail the
      // range test and beep.
      const int n = std::stoi(digits);
      if (n >= 1 && n <= UserMenu::kLastNumberedEntry) return n;
    }
    p_.keyboard.error_signal();
  }
}

bool MenuRunner::password_given(const MenuEntry& entry) {
  p_.screen.set_position(Screen::kLastRow, 0);
  p_.screen.clear_window(0, Screen::kLastRow, Screen::kLastColumn, Screen::kLastRow,
                         p_.screen.attributes().normal);
  // The prompt is 12 - 2 = 10 wide from column 1, so it ends at column 10 and leaves column 11
  // free before the typed text.
  p_.messages.show_screen(kPasswordScreen, Screen::kLastRow, 1, kPasswordColumn - 2, 1);
  std::vector<uint8_t> typed(MenuEntry::kPasswordChars, ' ');
  LineEditOptions hidden;
  hidden.hidden = true;
  Key ending;
  p_.dialogs.run_line_editor(typed, Screen::kLastRow, kPasswordColumn, hidden, nullptr,
                             &ending);
  // Another ending key counts as no password, whatever was typed.
  if (!ending.is(kCmdEnter) && !ending.is(kCmdTab)) return false;
  return entry.password_matches(typed);
}

void MenuRunner::open_panel(const MenuEntry& entry, const std::vector<uint8_t>& key) {
  const MenuActions::PanelOutcome outcome =
      p_.actions.open_panel(entry.panel, entry.index, entry.mode_bits, key);
  if (outcome == MenuActions::PanelOutcome::kNoSuchPanel) {
    notice_screen(kNoSuchPanelScreen, " " + std::to_string(entry.panel));
  } else if (outcome == MenuActions::PanelOutcome::kKeyNotFound &&
             (entry.mode_bits & MenuEntry::kPanelModeMask) != kQuietPanelMode) {
    notice_screen(kKeyNotFoundScreen);
  }
}

void MenuRunner::notice_screen(int screen, const std::string& tail) {
  p_.messages.message(screen);
  // The tail continues where the message left the cursor, which puts the panel number behind the
  // notice.
  p_.screen.put_text(tail);
  // Without this wait the window would close before the notice could be read.
  p_.keyboard.wait_any_key();
  p_.windows.message_window_close();
}

}  // namespace zq
