/*
 * Reads the answers typed in the designers' dialogs and turns them into numbers or field lists,
 * and turns field lists back into text. Parsing is all or nothing: one bad entry rejects the whole
 * line.
 */
#include "panels/designer_lines.h"

#include <charconv>

namespace zq {

std::optional<std::string> DesignerPrompt::ask(int screen, const std::string& text) {
  messages.message(screen);
  std::optional<std::string> typed = dialogs.edit_line_with(text);
  windows.message_window_close();
  // The line editor hands back a changed line whichever key ended it.
  if (keyboard.last_scan() == (Keyboard::kEscWord >> 8)) return std::nullopt;
  return typed;
}

// A blank line gives an empty list, not a failure; callers check the count themselves.
std::optional<std::vector<int>> typed_numbers(const std::string& typed) {
  std::vector<int> numbers;
  size_t at = 0;
  while (at < typed.size()) {
    if (typed[at] == ' ' || typed[at] == ',') {
      ++at;
      continue;
    }
    int n = 0;
    const char* begin = typed.data() + at;
    const auto [end, error] = std::from_chars(begin, typed.data() + typed.size(), n);
    // This also catches a number too large for an int.
    if (error != std::errc()) return std::nullopt;
    numbers.push_back(n);
    at += static_cast<size_t>(end - begin);
  }
  return numbers;
}

std::optional<std::vector<uint8_t>> typed_field_list(const PanelDefinition& panel,
                                                     const std::string& typed,
                                                     bool allow_empty) {
  const std::optional<std::vector<int>> numbers = typed_numbers(typed);
  if (!numbers) return std::nullopt;
  std::vector<uint8_t> fields;
  for (const int n : *numbers) {
    // The range is checked before the cast, since 257 would otherwise turn into field 1.
    if (n < 1 || n > 255 || !panel.field(n)) return std::nullopt;
    fields.push_back(static_cast<uint8_t>(n));
  }
  if (fields.empty() && !allow_empty) return std::nullopt;
  return fields;
}

std::string field_list_text(const std::vector<uint8_t>& numbers) {
  std::string out;
  for (const uint8_t n : numbers) {
    if (!out.empty()) out += ' ';
    out += std::to_string(n);
  }
  return out;
}

}  // namespace zq
