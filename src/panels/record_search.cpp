/*
 * Lets the user write a record selection on a panel's form, keeps the accepted one per panel
 * number in current_, and lists selections as readable lines. While the form runs, the conditions
 * exist as texts, one per field that takes a condition; each pass of define() redraws the form,
 * edits one text, parses it and writes it back in standard form. Selection conditions are built
 * from the texts after the form is accepted, so leaving it early touches nothing kept.
 */
#include "panels/record_search.h"

#include <algorithm>

#include "console/commands.h"
#include "panels/panel_drawing.h"
#include "records/field_value.h"
#include "records/record_selection_text.h"

namespace zq {

// The pointer leads into current_: a later define() for the same panel can overwrite or erase what
// it points to, and forget() erases it.
const RecordSelection* RecordSearch::current(int panel) const {
  auto it = current_.find(panel);
  return it == current_.end() ? nullptr : &it->second;
}

// Repaints the whole form. `texts` runs parallel to `fields`, and `at` is the field shown
// highlighted.
void RecordSearch::draw(const PanelDefinition& panel,
                        const std::vector<FieldEntry>& fields,
                        const std::vector<std::string>& texts, size_t at) {
  Screen& s = p_.screen;
  p_.windows.forget();
  p_.windows.clear_screen();
  const PanelDrawing d{s,
                       p_.text,
                       p_.windows,
                       p_.national,
                       [this](uint32_t pointer) {
                         const ObjectBuffer& b =
                             p_.storage.structure_store().read(pointer);
                         return std::vector<uint8_t>(b.data().begin(), b.data().end());
                       },
                       {},
                       {}};
  const std::vector<uint8_t> empty = empty_record(panel);
  draw_panel(d, panel, empty);
  const PanelAttributes a = panel_attributes(panel, false);
  // The field areas show the conditions, not the values of an empty
  // record.
  for (size_t i = 0; i < fields.size(); ++i) {
    std::optional<FieldDescriptor> desc = panel.descriptor(fields[i]);
    if (!desc) continue;
    const int row = panel.origin_row() + desc->row;
    const int col = panel.origin_col() + desc->col;
    // Cut at the right edge: a field 20 wide that starts 10 columns before the edge gets 10.
    const int width = std::min(field_rectangle(panel, fields[i], p_.national).width,
                               Screen::kColumns - col);
    if (row >= Screen::kRows || width <= 0) continue;
    s.set_position(row, col);
    s.set_attributes(i == at ? a.highlight : a.field, width);
    // Blanks the area first, so that nothing draw_panel() put there shows behind a shorter
    // condition.
    s.repeat_char(' ', width);
    s.set_position(row, col);
    s.put_text(std::string_view(texts[i]).substr(0, static_cast<size_t>(width)));
  }
  s.set_position(kHintRow, 0);
  // Two rows' worth from the hint row on, which clears the input row below it as well.
  s.set_attributes(s.attributes().normal, Screen::kColumns * 2);
  s.repeat_char(' ', Screen::kColumns * 2);
  s.set_position(kHintRow, 0);
  s.put_text(std::string_view(p_.messages.short_text_plain(kHintText))
                 .substr(0, Screen::kColumns));
}

// Gives nothing for an unknown panel, a panel without a field that takes a condition, or Esc;
// current_ is unchanged in these cases. A form accepted without conditions gives an empty
// selection instead, so callers can tell the two apart.
std::optional<RecordSelection> RecordSearch::define(int panel_number,
                                                    const RecordSelection& start) {
  std::optional<PanelDefinition> found = p_.panels.definition(panel_number);
  if (!found) return std::nullopt;
  const PanelDefinition& panel = *found;
  std::vector<FieldEntry> fields;
  for (const FieldEntry& f : panel.fields()) {
    if (takes_condition(f)) fields.push_back(f);
  }
  if (fields.empty()) {
    p_.keyboard.error_signal();
    return std::nullopt;
  }
  std::vector<std::string> texts(fields.size());
  // A start selection that does not suit the panel is dropped as a whole, and the form begins
  // blank.
  if (start.unfit_for(panel).empty()) {
    for (const SelectionCondition& c : start.conditions()) {
      for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].number == c.field)
          texts[i] = condition_text(panel, fields[i], c, p_.national);
      }
    }
  }
  size_t at = 0;
  for (;;) {
    draw(panel, fields, texts, at);
    const std::string label = p_.messages.short_text_plain(kFieldLabelText) + " " +
                              std::to_string(fields[at].number) + ": ";
    p_.screen.set_position(kInputRow, 0);
    p_.screen.put_text(label);
    // The input starts right after the label, at column 10 for "Field 12: ". The cap keeps room
    // for the line when a label is very long.
    const int col =
        std::min<int>(static_cast<int>(label.size()), Screen::kLastColumn - 1);
    std::vector<uint8_t> line(static_cast<size_t>(Screen::kColumns - 1 - col), ' ');
    std::copy_n(texts[at].begin(), std::min(texts[at].size(), line.size()),
                line.begin());
    Key key;
    p_.dialogs.run_line_editor(line, kInputRow, col, LineEditOptions{}, nullptr, &key);
    if (key.is(kCmdEscape)) return std::nullopt;
    // The editor fills a line of fixed width, so the trailing blanks are padding. A line of blanks
    // becomes an empty text.
    std::string typed(line.begin(), line.end());
    while (!typed.empty() && typed.back() == ' ') typed.pop_back();
    const ParsedCondition parsed =
        parse_condition(panel, fields[at], typed, p_.national);
    // Checked before the key is looked at, so no key but Esc, handled above, gets away from a
    // field with an invalid condition.
    if (!parsed.valid) {
      texts[at] = typed;
      p_.keyboard.error_signal();
      continue;
    }
    // Shows the condition as it was understood, not as typed; an empty condition clears the text.
    texts[at] = parsed.condition
                    ? condition_text(panel, fields[at], *parsed.condition, p_.national)
                    : std::string();
    const bool last = at + 1 == fields.size();
    if (key.is(kCmdExit) || (key.is(kCmdEnter) && last)) break;
    if (key.is(kCmdEnter) || key.is(kCmdTab) || key.is(kCmdDown)) {
      // Moving wraps round at both ends. With 3 fields, Tab on the last (at 2) goes to 0 and Up on
      // the first goes to 2, while Enter on the last has already ended the loop.
      at = last ? 0 : at + 1;
    } else if (key.is(kCmdShiftTab) || key.is(kCmdUp)) {
      at = at == 0 ? fields.size() - 1 : at - 1;
    } else {
      p_.keyboard.error_signal();
    }
  }
  // Every condition has been read back once already: all are valid.
  std::vector<SelectionCondition> conditions;
  // Goes through all fields, so conditions taken over from `start` count even if the user did not
  // visit them.
  for (size_t i = 0; i < fields.size(); ++i) {
    const ParsedCondition p = parse_condition(panel, fields[i], texts[i], p_.national);
    if (p.condition) conditions.push_back(*p.condition);
  }
  RecordSelection chosen(panel_number, std::move(conditions));
  if (chosen.empty()) {
    // Erased rather than kept empty, so that current() answers with null for a panel without
    // conditions.
    current_.erase(panel_number);
  } else {
    current_[panel_number] = chosen;
  }
  p_.windows.clear_screen();
  return chosen;
}

// Also serves a condition whose panel or field no longer exists: a text value is then shown as it
// is, and a number as "?".
std::string RecordSearch::condition_line(const PanelDefinition* panel,
                                         const SelectionCondition& c) {
  std::optional<FieldEntry> field = panel ? panel->field(c.field) : std::nullopt;
  auto value = [&](const SelectionCondition::Value& v) -> std::string {
    if (field) return condition_value_text(*panel, *field, v, p_.national);
    const std::string* t = std::get_if<std::string>(&v);
    return t ? *t : "?";  // a number of a field that is gone
  };
  auto text = [&](int t) { return p_.messages.short_text_plain(t); };
  std::string line = text(kFieldLabelText) + " " + std::to_string(c.field) + " ";
  switch (c.test) {
    case SelectionCondition::Test::kEqual:
      return line + text(kEqualText) + " " + value(c.value);
    case SelectionCondition::Test::kRange:
      return line + text(kEqualText) + " " + value(c.value) + " " + text(kRangeToText) +
             " " + value(c.high);
    case SelectionCondition::Test::kContains:
      break;
  }
  return line + text(kContainsText) + " " + value(c.value);
}

void RecordSearch::show_conditions(const RecordSelection& selection) {
  const std::optional<PanelDefinition> panel = p_.panels.definition(selection.panel());
  const std::vector<SelectionCondition>& conditions = selection.conditions();
  size_t i = 0;
  // The body runs at least once, so an empty selection still shows a page with the prompt.
  do {
    p_.windows.forget();
    p_.windows.clear_screen();
    int row = kFirstConditionRow;
    // `i` carries on across pages while `row` starts over: 25 conditions fill rows 2 to 21, then 5
    // more rows on a second page. The prompt of a full page lands on row 23.
    for (; i < conditions.size() && row < kFirstConditionRow + kConditionRows;
         ++i, ++row) {
      std::string line = condition_line(panel ? &*panel : nullptr, conditions[i]);
      if (i > 0) line = p_.messages.short_text_plain(kAndText) + " " + line;
      p_.screen.set_position(row, 1);
      p_.screen.put_text(std::string_view(line).substr(0, Screen::kColumns - 2));
    }
    p_.screen.set_position(row + 1, 1);
    p_.screen.put_text(p_.messages.short_text_plain(kAnyKeyText));
    p_.keyboard.wait_any_key();
  } while (i < conditions.size());
  p_.windows.clear_screen();
}

}  // namespace zq
