#include "panels/index_dialog.h"

#include <algorithm>
#include <charconv>

#include "records/definition_editor.h"

namespace zq {
namespace {

// At most this many indexes are listed under the menu.
constexpr size_t kListedIndexes = 3;
constexpr size_t kMaxConditionFields = 8;

std::string numbers_text(const std::vector<uint8_t>& numbers) {
  std::string out;
  for (const uint8_t n : numbers) {
    if (!out.empty()) out += ' ';
    out += std::to_string(n);
  }
  return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> IndexDialog::field_list(
    const PanelDefinition& panel, const std::string& typed, bool allow_empty) {
  std::vector<uint8_t> fields;
  size_t at = 0;
  while (at < typed.size()) {
    if (typed[at] == ' ' || typed[at] == ',') {
      ++at;
      continue;
    }
    int n = 0;
    const char* begin = typed.data() + at;
    const auto [end, error] = std::from_chars(begin, typed.data() + typed.size(), n);
    if (error != std::errc() || n < 1 || n > 255 || !panel.field(n))
      return std::nullopt;
    fields.push_back(static_cast<uint8_t>(n));
    at += static_cast<size_t>(end - begin);
  }
  if (fields.empty() && !allow_empty) return std::nullopt;
  return fields;
}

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
    if (digit == '0') break;
    switch (digit) {
      case '1':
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
  for (size_t i = 0; i < std::min(indexes.size(), kListedIndexes); ++i, ++row) {
    std::string line =
        std::to_string(indexes[i].number) + ": " + numbers_text(indexes[i].key_fields);
    if (!indexes[i].condition_fields.empty()) {
      line += " / " + numbers_text(indexes[i].condition_fields);
    }
    c_.screen.set_position(row, 3);
    c_.screen.put_text(line);
  }
}

std::optional<std::string> IndexDialog::ask_line(int screen, const std::string& text) {
  c_.messages.message(screen);
  std::optional<std::string> typed = c_.dialogs.edit_line_with(text);
  c_.windows.message_window_close();
  // Esc gives up what was typed.
  if (c_.keyboard.last_scan() == (Keyboard::kEscWord >> 8)) return std::nullopt;
  return typed;
}

std::optional<int> IndexDialog::ask_index(const PanelDefinition& panel) {
  const std::optional<std::string> typed = ask_line(kIndexNumberScreen, "");
  if (!typed) return std::nullopt;
  int n = 0;
  const size_t first = typed->find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  const char* end = typed->data() + typed->size();
  const auto [at, error] = std::from_chars(typed->data() + first, end, n);
  if (error != std::errc() || at != end) return std::nullopt;
  const std::optional<PanelIndex> index = panel.index(n);
  if (n < 1 || !index || index->number != n) return std::nullopt;
  return n;
}

bool IndexDialog::new_index(PanelDefinition& panel) {
  if (panel.free_index_number() == 0) {
    c_.messages.message_and_wait(kAllIndexesUsedText);
    return false;
  }
  const std::optional<std::string> typed = ask_line(kKeyFieldsScreen, "");
  if (!typed) return false;
  const std::optional<std::vector<uint8_t>> keys = field_list(panel, *typed, false);
  if (!keys) return false;
  return add_index(panel, *keys) != 0;
}

bool IndexDialog::change_keys(PanelDefinition& panel, bool has_records) {
  const std::optional<int> n = ask_index(panel);
  if (!n) return false;
  const PanelIndex before = *panel.index(*n);
  const std::optional<std::string> typed =
      ask_line(kKeyFieldsScreen, numbers_text(before.key_fields));
  if (!typed) return false;
  const std::optional<std::vector<uint8_t>> keys = field_list(panel, *typed, false);
  if (!keys || *keys == before.key_fields) return false;
  set_index_keys(panel, *n, *keys, has_records);
  return true;
}

bool IndexDialog::change_conditions(PanelDefinition& panel, bool has_records) {
  const std::optional<int> n = ask_index(panel);
  if (!n) return false;
  const PanelIndex before = *panel.index(*n);
  const std::optional<std::string> typed =
      ask_line(kConditionFieldsScreen, numbers_text(before.condition_fields));
  if (!typed) return false;
  const std::optional<std::vector<uint8_t>> conditions =
      field_list(panel, *typed, true);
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
  delete_index(panel, *n);
  return true;
}

}  // namespace zq
