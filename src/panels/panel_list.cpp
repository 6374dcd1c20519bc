/*
 * Shows the panels as a scrolling list and returns the number of the chosen one, or 0 when the
 * user leaves without a choice. start_up_choice tries a preset panel first and otherwise shows a
 * help text above the list; choose then runs the key loop, with move as the cursor arithmetic and
 * draw as the display. new_panel and delete_panel change the stored panels under the structure
 * lock, and choose reads the numbers again on each pass, so the list follows those changes.
 */
#include "panels/panel_list.h"

#include <algorithm>
#include <cctype>

#include "console/commands.h"

namespace zq {
namespace {

// A data file name from what was typed: the DOS form of a name, with
// ".DAT" when it has no extension; empty when it is no usable name.
std::string data_file_name(std::string typed) {
  while (!typed.empty() && typed.back() == ' ') typed.pop_back();
  // Splits at the first dot. "orders" becomes ORDERS.DAT, "orders." is refused for its empty
  // extension, and "a.b.c" because a dot is not allowed within "b.c".
  const size_t dot = typed.find('.');
  const std::string base = typed.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "DAT" : typed.substr(dot + 1);
  auto usable = [](const std::string& s, size_t max) {
    // The cast is needed because isalnum is undefined for negative char values other than EOF.
    return !s.empty() && s.size() <= max && std::all_of(s.begin(), s.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
  };
  if (!usable(base, 8) || !usable(ext, 3)) return {};
  std::string name = base + "." + ext;
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

bool is_movement(uint16_t command) {
  return command == kCmdUp || command == kCmdDown || command == kCmdPageUp ||
         command == kCmdPageDown || command == kCmdHome || command == kCmdEnd;
}

}  // namespace

// Moves the selection within 0 to count - 1, then scrolls just far enough to show it. If 10 rows
// fit, selecting entry 12 while entry 0 is on top makes 12 - 10 + 1 = 3 the first shown. Other
// commands only adjust the scrolling.
PanelList::Cursor PanelList::move(Cursor c, uint16_t command, int count) {
  if (count <= 0) return {};
  switch (command) {
    case kCmdUp: c.selected = std::max(0, c.selected - 1); break;
    case kCmdDown: c.selected = std::min(count - 1, c.selected + 1); break;
    case kCmdPageUp: c.selected = std::max(0, c.selected - kRows); break;
    case kCmdPageDown: c.selected = std::min(count - 1, c.selected + kRows); break;
    case kCmdHome: c.selected = 0; break;
    case kCmdEnd: c.selected = count - 1; break;
    default: break;
  }
  if (c.selected < c.first_shown) c.first_shown = c.selected;
  if (c.selected >= c.first_shown + kRows) c.first_shown = c.selected - kRows + 1;
  return c;
}

// Expects a cursor that move has adjusted, so that the selected entry lies within the rows shown.
void PanelList::draw(const std::vector<int>& numbers, const Cursor& c) {
  Screen& s = p_.screen;
  s.clear_window(0, kFirstRow, Screen::kLastColumn, kFirstRow + kRows - 1, s.attributes().normal);
  for (int i = 0; i < kRows && c.first_shown + i < static_cast<int>(numbers.size()); ++i) {
    const int n = numbers[static_cast<size_t>(c.first_shown + i)];
    s.set_position(kFirstRow + i, 2);
    s.put_text(p_.panels.title(n));
    if (c.first_shown + i == c.selected) {
      s.set_position(kFirstRow + i, 1);
      s.set_attributes(s.attributes().input, 78);
    }
  }
  // The loop leaves the position on the last row drawn, so it is put back on the selected entry.
  s.set_position(kFirstRow + c.selected - c.first_shown, 2);
  s.show_cursor();
}

// Takes the lock before asking for the name and holds it until the new panel is flushed. Returns 0
// when the lock is refused, the dialog is cancelled or the line is empty.
int PanelList::new_panel() {
  const DefinitionChange change(p_.access);
  if (!change.allowed()) return 0;
  for (;;) {
    p_.messages.message(kNewPanelScreen);
    std::optional<std::string> typed = p_.dialogs.edit_line_with(std::nullopt);
    p_.windows.message_window_close();
    if (!typed || typed->empty()) return 0;
    const std::string name = data_file_name(*typed);
    // An unusable name, which includes one of blanks only, asks again instead of giving up.
    if (name.empty()) continue;
    const int number = p_.panels.create(name);
    p_.storage.files().flush(kStructureFileNumber);
    return number;
  }
}

void PanelList::delete_panel(int number) {
  const DefinitionChange change(p_.access);
  // The lock is tested first, so the user is not asked to confirm a deletion that cannot be done.
  if (!change.allowed() || !p_.dialogs.ask_yes_no(kDeletePanelScreen)) return;
  p_.panels.remove(number);
  p_.storage.files().flush(kIndexFileNumber);
  p_.storage.files().flush(kStructureFileNumber);
}

int PanelList::choose(bool may_change, bool offer_changes, int preselected) {
  Cursor c;
  {
    const std::vector<int> numbers = p_.panels.numbers();
    // A preselected number that is not in the list leaves the cursor on the first entry.
    const auto at = std::find(numbers.begin(), numbers.end(), preselected);
    if (at != numbers.end()) c.selected = static_cast<int>(at - numbers.begin());
  }
  for (;;) {
    std::vector<int> numbers = p_.panels.numbers();
    // With nothing to show, the new-panel dialog opens at once, also after the last panel was
    // deleted. Cancelling it ends the choice.
    if (numbers.empty()) {
      if (!may_change || !offer_changes) return 0;
      const int made = new_panel();
      if (made == 0) return 0;
      continue;
    }
    // After a deletion the old position may lie past the end: with entry 4 of five deleted, min(4,
    // 3) selects the new last one. The move with kCmdNone then only corrects the scrolling.
    c.selected = std::min(c.selected, static_cast<int>(numbers.size()) - 1);
    c = move(c, kCmdNone, static_cast<int>(numbers.size()));
    draw(numbers, c);
    const Key key = p_.keyboard.read_key();
    const int here = numbers[static_cast<size_t>(c.selected)];
    if (key.is(kCmdEnter) || key.is(kCmdTab)) return here;
    if (key.is(kCmdEscape) || key.is(kCmdHelp) || key.is(kCmdExit)) return 0;
    if (offer_changes && may_change &&
        (key.is(kNewEntryCommand) || key.is_char('R') || key.is_char('r'))) {
      if (const int made = new_panel(); made != 0) {
        // The numbers are read again to find where the new panel stands, so the cursor lands on
        // it.
        numbers = p_.panels.numbers();
        c.selected = static_cast<int>(std::find(numbers.begin(), numbers.end(), made) - numbers.begin());
      }
      continue;
    }
    if (offer_changes && may_change && key.is(kCmdDel)) {
      delete_panel(here);
      continue;
    }
    // Ordinary characters without a meaning here are ignored silently; unknown commands give the
    // error signal.
    if (!key.is_command) continue;
    if (is_movement(key.code)) {
      c = move(c, key.code, static_cast<int>(numbers.size()));
    } else if (key.code != kCmdNone) {
      p_.keyboard.error_signal();  // any other command
    }
  }
}

int PanelList::start_up_choice(int& start_panel, bool may_change) {
  if (start_panel >= 1 && start_panel <= PanelStore::kMaxPanels) {
    const int wanted = start_panel;
    // Cleared even if the panel does not exist, so the preset is tried once and later calls show
    // the list.
    start_panel = 0;
    if (p_.panels.exists(wanted)) return wanted;
  }
  p_.windows.clear_screen();
  ObjectStore& store = p_.storage.structure_store();
  if (const uint32_t help = store.root_get(kHelpRoot); help != 0) {
    const int top = p_.windows.message_window_open(WindowSide::kTop);
    const ObjectBuffer& b = store.read(help);
    p_.text.draw_screen_text(std::vector<uint8_t>(b.data().begin(), b.data().end()),
                             {top, 1, 78, Windows::kWindowTextRows}, true);
  } else {
    // Stands in when the database has no help text of its own.
    p_.messages.message_keep_cursor(kPanelMenuScreen, WindowSide::kTop);
  }
  return choose(may_change, true);
}

}  // namespace zq
