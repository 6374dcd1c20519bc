/*
 * Runs the dialogue through which a user changes the menus stored in a database. run() is the
 * loop: it loads and draws a menu, asks for a choice and hands the change to p_.editor. The
 * editor's changing calls return a menu number, which replaces the local one and is used for the
 * next load. The question methods report a user who gave up, or a refused answer, as an empty
 * optional, and the editing methods then return the menu number they were given. Values collected
 * for an entry are stored after the last question.
 */
#include "menus/menu_editor_screen.h"

#include <algorithm>
#include <charconv>

namespace zq {
namespace {

// The text of a command entry as its object holds it: a count byte and
// the characters.
std::vector<uint8_t> counted(const std::string& text) {
  // One byte can count up to 255, so a text of 300 characters is cut to its first 255.
  const size_t n = std::min<size_t>(text.size(), 255);
  // The braces make a vector of one byte, the count; parentheses would make n zero bytes instead.
  std::vector<uint8_t> out{static_cast<uint8_t>(n)};
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
  return out;
}

// Reads a whole number with blanks allowed around it but not inside: " 12 " gives 12, while "1 2",
// "12a", a blank text and a number too large for int give nothing. "-3" is accepted, so callers
// check the range themselves.
std::optional<int> parse_number(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(' ');
  // For a blank text `last` is npos too, so this return must come before `last + 1` is used.
  if (first == std::string_view::npos) return std::nullopt;
  int n = 0;
  const char* end = text.data() + last + 1;
  const auto [at, error] = std::from_chars(text.data() + first, end, n);
  // from_chars stops at the first character that is no digit and still reports success, so "12a"
  // is refused by comparing the end.
  if (error != std::errc() || at != end) return std::nullopt;
  return n;
}

bool is_panel_entry(MenuEntryType t) {
  return t == MenuEntryType::kOpenPanel || t == MenuEntryType::kOpenPanelAtTypedKey;
}

}  // namespace

std::string MenuEditorScreen::describe(const MenuEntry& e) {
  switch (e.type) {
    case MenuEntryType::kOpenPanel: {
      const std::string out = "P" + std::to_string(e.panel);
      // A zero first byte with a non-zero second one marks a key taken from a field: {0, 3, 0, 0}
      // on panel 12 gives "P12 F:3".
      if (e.key[0] == 0 && e.key[1] != 0) return out + " F:" + std::to_string(e.key[1]);
      const std::vector<uint8_t> key = e.key_text();
      return key.empty() ? out : out + " " + std::string(key.begin(), key.end());
    }
    case MenuEntryType::kOpenPanelAtTypedKey:
      return "P" + std::to_string(e.panel) + " I:" + std::to_string(e.index);
    case MenuEntryType::kRunReport:
      return p_.messages.short_text_plain(kReportText);
    case MenuEntryType::kStandardPanelWork:
      return p_.messages.short_text_plain(kStandardWorkText);
    case MenuEntryType::kReportList:
      return p_.messages.short_text_plain(kReportListText);
    case MenuEntryType::kOutsideProgram:
      return p_.messages.short_text_plain(kProgramText);
    case MenuEntryType::kMaintenance:
      return p_.messages.short_text_plain(kMaintenanceText);
    // Both give an empty text: draw() shows a submenu with a screen of its own and skips empty
    // entries.
    case MenuEntryType::kSubmenu:
    case MenuEntryType::kEmpty:
      break;
  }
  return {};
}

void MenuEditorScreen::draw(const UserMenu& menu) {
  Screen& screen = p_.screen;
  p_.windows.forget();
  p_.windows.clear_screen();
  p_.messages.show_screen(kTitleScreen, 1, 1, Screen::kColumns - 2, 1);
  // Counts the entries shown, not their numbers, so unused entries leave no gaps in the list.
  int slot = 0;
  for (int n = 1; n <= UserMenu::kLastNumberedEntry; ++n) {
    const MenuEntry& e = menu.entry(n);
    if (e.type == MenuEntryType::kEmpty) continue;
    // Places fill downwards, then to the right: slot 15 is in the second column (15 / 14 = 1,
    // column 20) on row 3 + 1 = 4.
    const int column = (slot / kListRows) * kColumnWidth;
    const int row = kFirstRow + slot % kListRows;
    // More used entries than the list has places for are still there to
    // be chosen by number; the list shows the first of them.
    if (column + kColumnWidth > Screen::kColumns) break;
    ++slot;
    // Numbers below 10 get a leading blank so that the descriptions line up. A star follows for a
    // password, as in " 7 *P2 SAW".
    std::string line = (n < 10 ? " " : "") + std::to_string(n) + " ";
    if (e.has_password()) line += "*";
    screen.set_position(row, column + 1);
    if (e.type == MenuEntryType::kSubmenu) {
      screen.put_text(line);
      // The submenu's text gets what the number leaves of the column: in the first column, without
      // a star, it starts at 1 + 3 = 4 and is 16 wide.
      const int at = column + 1 + static_cast<int>(line.size());
      p_.messages.show_screen(kSubmenuScreen, row, at, column + kColumnWidth - at, 1);
      continue;
    }
    line += describe(e);
    // The line starts one position into its column, so 19 characters are the most that stay out of
    // the next column.
    line.resize(std::min<size_t>(line.size(), kColumnWidth - 1));
    screen.put_text(line);
  }
}

uint32_t MenuEditorScreen::run(uint32_t menu) {
  if (menu == 0) menu = p_.editor.first_menu();
  for (;;) {
    // Loaded again on each turn, so the list shows the change just stored.
    draw(p_.menus.load(menu));
    // The questions go below the list.
    p_.screen.set_position(kFirstRow, 0);
    const int choice = p_.dialogs.ask_digit(kChoicesScreen, kChoices);
    p_.windows.message_window_close();
    switch (choice) {
      case 0:
        return menu;
      case 1: {
        // An unset edit_text counts as an edit that was not saved. Calling the empty function
        // would throw.
        const std::optional<std::vector<uint8_t>> text =
            p_.edit_text ? p_.edit_text(p_.menus.load(menu).screen_text) : std::nullopt;
        if (text) menu = p_.editor.set_screen_text(menu, *text);
        break;
      }
      case 2:
        menu = edit_position(menu);
        break;
      case 3:
        if (const std::optional<int> n = ask_entry_number())
          menu = edit_entry(menu, *n);
        break;
      case 4: {
        const std::optional<int> from = ask_entry_number();
        // No beep here, because ask_entry_number() has already given one for a wrong number.
        if (!from) break;
        const std::optional<int> to = ask_number(kMoveToScreen);
        // ask_number() gives nothing for Esc and for a wrong text alike, so both beep here.
        if (!to || *to < 1 || *to > UserMenu::kLastNumberedEntry) {
          p_.keyboard.error_signal();
          break;
        }
        menu = p_.editor.move_entry(menu, *from, *to);
        break;
      }
      case 5:
        if (const std::optional<int> n = ask_entry_number())
          menu = p_.editor.delete_entry(menu, *n);
        break;
      case 6: {
        const std::optional<int> n = ask_entry_number();
        if (!n) break;
        const MenuEntry e = p_.menus.load(menu).entry(*n);
        // Object 0 has to stop here: run(0) would open the first menu instead of a submenu.
        if (e.type != MenuEntryType::kSubmenu || e.object == 0) {
          p_.keyboard.error_signal();
          break;
        }
        run(e.object);
        break;
      }
    }
  }
}

std::optional<std::string> MenuEditorScreen::ask_text(int screen, int width,
                                                      bool hidden) {
  p_.messages.message(screen, WindowSide::kBottom);
  // The prompt leaves the cursor where the answer is to be typed.
  const ScreenPosition at = p_.screen.get_position();
  // The field ends inside the window's frame, however long the prompt.
  width = std::max(1, std::min(width, Screen::kLastColumn - 1 - at.col));
  std::vector<uint8_t> field(static_cast<size_t>(width), ' ');
  LineEditOptions options;
  options.hidden = hidden;
  Key ending;
  p_.dialogs.run_line_editor(field, at.row, at.col, options, nullptr, &ending);
  p_.windows.message_window_close();
  // Enter and Tab accept the answer; another ending key drops what was typed.
  if (!ending.is(kCmdEnter) && !ending.is(kCmdTab)) return std::nullopt;
  std::string text(field.begin(), field.end());
  // For a field of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
  // is erased. Leading blanks stay.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::optional<int> MenuEditorScreen::ask_number(int screen) {
  const std::optional<std::string> text = ask_text(screen, 5);
  if (!text) return std::nullopt;
  return parse_number(*text);
}

// Esc returns quietly, while an empty answer, a text that is no number and "0" beep. Callers
// therefore need no signal of their own.
std::optional<int> MenuEditorScreen::ask_entry_number() {
  const std::optional<std::string> text = ask_text(kEntryNumberScreen, 2);
  if (!text) return std::nullopt;
  const std::optional<int> n = parse_number(*text);
  if (!n || *n < 1 || *n > UserMenu::kLastNumberedEntry) {
    p_.keyboard.error_signal();
    return std::nullopt;
  }
  return n;
}

uint32_t MenuEditorScreen::edit_entry(uint32_t menu, int n) {
  const MenuEntry old = p_.menus.load(menu).entry(n);
  // 0 (and Esc) keeps the entry: deleting is a choice of its own.
  p_.screen.set_position(kFirstRow, 0);
  const int type = p_.dialogs.ask_digit(kTypeScreen, kTypes);
  p_.windows.message_window_close();
  if (type == 0) return menu;
  std::string command;
  std::optional<MenuEntry> entry =
      ask_values(static_cast<MenuEntryType>(type), old, command);
  if (!entry) return menu;
  const std::optional<std::string> password =
      ask_text(kPasswordScreen, MenuEntry::kPasswordChars, true);
  if (!password) return menu;
  // The width passed to ask_text() bounds this copy. The entry was built anew, so an empty answer
  // leaves it without the old password.
  std::copy(password->begin(), password->end(), entry->password.begin());
  // Objects are made only once every question is answered, so that Esc
  // leaves nothing behind in the structure file.
  if (entry->type == MenuEntryType::kSubmenu && entry->object == 0) {
    entry->object = p_.editor.new_menu();
  }
  if (entry->type == MenuEntryType::kOutsideProgram) {
    entry->object = p_.structure.store(counted(command));
  }
  return p_.editor.set_entry(menu, n, *entry);
}

std::optional<MenuEntry> MenuEditorScreen::ask_values(MenuEntryType type,
                                                      const MenuEntry& old,
                                                      std::string& command) {
  // Starts from a new entry, not from `old`: what should survive an edit has to be copied
  // explicitly, as the mode bits and the submenu's object are.
  MenuEntry e;
  e.type = type;
  if (is_panel_entry(type)) {
    const std::optional<int> panel = ask_number(kPanelScreen);
    if (!panel || *panel < 1 || *panel > 99) {
      p_.keyboard.error_signal();
      return std::nullopt;
    }
    e.panel = static_cast<uint8_t>(*panel);
    const std::optional<std::string> index = ask_text(kIndexScreen, 3);
    if (!index) return std::nullopt;
    const std::optional<int> i = parse_number(*index);
    // An empty answer is allowed and means index 0; "300" or "x" beeps. The upper limit keeps the
    // value within the entry's one byte.
    if (!index->empty() && (!i || *i < 0 || *i > 255)) {
      p_.keyboard.error_signal();
      return std::nullopt;
    }
    e.index = static_cast<uint8_t>(i.value_or(0));
    // No question asks for the mode bits, so they are carried over, but just between the two panel
    // types.
    if (is_panel_entry(old.type)) e.mode_bits = old.mode_bits;
    if (type == MenuEntryType::kOpenPanel) {
      const std::optional<std::string> key = ask_text(kKeyScreen, MenuEntry::kKeyChars);
      if (!key) return std::nullopt;
      std::copy(key->begin(), key->end(), e.key.begin());
    }
    return e;
  }
  switch (type) {
    case MenuEntryType::kRunReport: {
      const std::optional<int> report = ask_number(kReportScreen);
      // Esc, a wrong text, a number below 1 and a list element holding 0 all end as object 0 and
      // get the same beep.
      const uint32_t object =
          report && *report >= 1 ? p_.structure.array_get(*report, kReportListRoot) : 0;
      if (object == 0) {
        p_.keyboard.error_signal();
        return std::nullopt;
      }
      e.object = object;
      break;
    }
    case MenuEntryType::kSubmenu:
      // A submenu entry keeps the submenu it had; a new one gets an empty
      // menu of its own (made when the entry is stored), edited with
      // choice 6.
      if (old.type == MenuEntryType::kSubmenu) e.object = old.object;
      break;
    case MenuEntryType::kOutsideProgram: {
      // Kept as the database's designer typed it; this program never runs
      // it (the runner answers that no shell is there).
      const std::optional<std::string> typed = ask_text(kCommandScreen, 60);
      if (!typed || typed->empty()) return std::nullopt;
      command = *typed;
      break;
    }
    // The standard work, the report list and maintenance need nothing beyond their type.
    default:
      break;
  }
  return e;
}

uint32_t MenuEditorScreen::edit_position(uint32_t menu) {
  const std::optional<std::string> text = ask_text(kPositionScreen, 6);
  if (!text) return menu;
  // An empty answer puts the input where the text ends.
  if (text->empty()) return p_.editor.set_input_position(menu, 0, 0);
  // "ROW COLUMN".
  const size_t gap = text->find(' ', text->find_first_not_of(' '));
  if (gap != std::string::npos) {
    // -1 stands for a part that is no number and fails the range check below. The column part
    // begins with the gap itself, which parse_number() skips.
    const int row = parse_number(text->substr(0, gap)).value_or(-1);
    const int col = parse_number(text->substr(gap)).value_or(-1);
    if (row >= 0 && row <= Screen::kLastRow && col >= 0 && col <= Screen::kLastColumn) {
      return p_.editor.set_input_position(menu, row, col);
    }
  }
  p_.keyboard.error_signal();
  return menu;
}

}  // namespace zq
