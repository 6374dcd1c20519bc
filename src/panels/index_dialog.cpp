/*
 * Edits a panel's index definitions through a menu loop. Each pass shows the menu, turns one key
 * into a digit and hands it to a handler, which reports whether it altered the panel; run()
 * gathers these reports into its result. Handlers ask for an index number, a field list or both,
 * and return early on unusable input, before the panel is touched. The changes themselves are made
 * by shared functions such as add_index and set_index_keys.
 */
#include "panels/index_dialog.h"

#include <algorithm>
#include <charconv>

#include "panels/designer_lines.h"
#include "records/definition_editor.h"

namespace zq {
namespace {

// At most this many indexes are listed under the menu.
constexpr size_t kListedIndexes = 3;
constexpr size_t kMaxConditionFields = 8;

}  // namespace

bool IndexDialog::run(PanelDefinition& panel, bool has_records) {
  if (panel.field_count() == 0) {
    c_.messages.message(kNoFieldsScreen);
    c_.keyboard.read_key();
    c_.windows.message_window_close();
    return false;
  }
  bool changed = false;
  for (;;) {
    show_menu(panel);
    const uint8_t digit = menu_key_to_digit(c_.keyboard.read_key());
    c_.windows.message_window_close();
    // Esc ends the dialog here too, since it is mapped to '0'.
    if (digit == '0') break;
    switch (digit) {
      case '1':
        // The handler stands left of the || on purpose: with changed first, short-circuiting would
        // skip every later choice once one had succeeded.
        changed = new_index(panel) || changed;
        break;
      case '2':
        changed = change_keys(panel, has_records) || changed;
        break;
      case '3':
        changed = change_conditions(panel, has_records) || changed;
        break;
      case '4':
        changed = remove_index(panel) || changed;
        break;
      default:
        break;  // other keys are passed over
    }
  }
  return changed;
}

void IndexDialog::show_menu(const PanelDefinition& panel) {
  c_.messages.message(kMenuScreen);
  const std::vector<PanelIndex> indexes = panel.indexes();
  int row = c_.windows.message_window_top() + Windows::kWindowTextRows - 2;
  // Indexes past the listed ones are not shown but can still be picked by number.
  for (size_t i = 0; i < std::min(indexes.size(), kListedIndexes); ++i, ++row) {
    std::string line = std::to_string(indexes[i].number) + ": " +
                       field_list_text(indexes[i].key_fields);
    if (!indexes[i].condition_fields.empty()) {
      line += " / " + field_list_text(indexes[i].condition_fields);
    }
    c_.screen.set_position(row, 3);
    c_.screen.put_text(line);
  }
}

std::optional<std::string> IndexDialog::ask_line(int screen, const std::string& text) {
  return DesignerPrompt{c_.windows, c_.keyboard, c_.messages, c_.dialogs}.ask(screen,
                                                                              text);
}

std::optional<int> IndexDialog::ask_index(const PanelDefinition& panel) {
  const std::optional<std::string> typed = ask_line(kIndexNumberScreen, "");
  if (!typed) return std::nullopt;
  int n = 0;
  const size_t first = typed->find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  const char* end = typed->data() + typed->size();
  const auto [at, error] = std::from_chars(typed->data() + first, end, n);
  // The whole rest of the line must be a number: "2x" stops at the x and is refused, and a value
  // too large for int sets error.
  if (error != std::errc() || at != end) return std::nullopt;
  const std::optional<PanelIndex> index = panel.index(n);
  if (n < 1 || !index || index->number != n) return std::nullopt;
  return n;
}

bool IndexDialog::new_index(PanelDefinition& panel) {
  // 0 means no number is free; this is tested before the user is asked to type a list.
  if (panel.free_index_number() == 0) {
    c_.messages.message_and_wait(kAllIndexesUsedText);
    return false;
  }
  const std::optional<std::string> typed = ask_line(kKeyFieldsScreen, "");
  if (!typed) return false;
  const std::optional<std::vector<uint8_t>> keys =
      typed_field_list(panel, *typed, false);
  if (!keys) return false;
  return add_index(panel, *keys) != 0;
}

bool IndexDialog::change_keys(PanelDefinition& panel, bool has_records) {
  const std::optional<int> n = ask_index(panel);
  if (!n) return false;
  // Safe to dereference because ask_index returns only numbers the panel has. The copy serves as
  // prefill and for the comparison below.
  const PanelIndex before = *panel.index(*n);
  const std::optional<std::string> typed =
      ask_line(kKeyFieldsScreen, field_list_text(before.key_fields));
  if (!typed) return false;
  const std::optional<std::vector<uint8_t>> keys =
      typed_field_list(panel, *typed, false);
  // Order counts, so 2,1 in place of 1,2 is a change. The same list typed again returns here and
  // keeps the built tree.
  if (!keys || *keys == before.key_fields) return false;
  // This call also empties the index, and marks it for building when there are records, so no
  // empty_index call follows as it does for conditions.
  set_index_keys(panel, *n, *keys, has_records);
  return true;
}

bool IndexDialog::change_conditions(PanelDefinition& panel, bool has_records) {
  const std::optional<int> n = ask_index(panel);
  if (!n) return false;
  const PanelIndex before = *panel.index(*n);
  const std::optional<std::string> typed =
      ask_line(kConditionFieldsScreen, field_list_text(before.condition_fields));
  if (!typed) return false;
  const std::optional<std::vector<uint8_t>> conditions =
      typed_field_list(panel, *typed, true);
  // Nine numbers are refused whole, not cut to eight, and the old conditions stay.
  if (!conditions || conditions->size() > kMaxConditionFields ||
      *conditions == before.condition_fields) {
    return false;
  }
  set_index_conditions(panel, *n, *conditions);
  // Which records the index holds follows its conditions.
  empty_index(panel, *n, has_records);
  return true;
}

bool IndexDialog::remove_index(PanelDefinition& panel) {
  const std::optional<int> n = ask_index(panel);
  if (!n) return false;
  // Deletes at once, without a confirming question; the other indexes keep their numbers.
  delete_index(panel, *n);
  return true;
}

}  // namespace zq
