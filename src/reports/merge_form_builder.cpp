/*
 * Loops over the step prompt, turns each choice into a field code and an optional label, and has
 * add_merge_field and add_merge_label write them into the body. A step works on a copy that
 * replaces the body only once its size is accepted.
 */
#include "reports/merge_form_builder.h"

#include <algorithm>

#include "console/commands.h"
#include "editor/code_templates.h"
#include "editor/report_code_menu.h"
#include "editor/text_buffer.h"
#include "reports/merge_form_body.h"

namespace zq {

std::vector<uint8_t> MergeFormBuilder::build(std::vector<uint8_t> body, uint8_t panel) {
  for (;;) {
    const int step = p_.dialogs.ask_digit(kStepScreen, kStepDigits);
    p_.windows.message_window_close();
    if (step == 0) return body;
    const std::optional<Field> field = next_field(step, panel);
    // A cancelled choice goes back to the step prompt; it does not end the builder.
    if (!field) continue;
    std::vector<uint8_t> built = add_merge_field(body, field->code);
    const std::optional<std::string> label = ask_label(field->name);
    if (label && !label->empty()) built = add_merge_label(built, *label);
    // The editor's form of a text is at most twice its stored form: a
    // body past half the editor's limit could no longer be edited, so the
    // builder stops before it.
    if (built.size() * 2 > TextBuffer::kMaxTextLength) return body;
    body = std::move(built);
  }
}

std::optional<MergeFormBuilder::Field> MergeFormBuilder::next_field(int step,
                                                                    uint8_t panel) {
  if (step == 2) {
    std::optional<CodeData> code =
        ReportCodeMenu(p_.editor_host, panel).expression_field();
    if (!code) return std::nullopt;
    // An expression has no description, so its label editor starts blank.
    return Field{std::move(*code), {}};
  }
  // A field code of the record section: never a total.
  const std::optional<ChosenField> f = p_.editor_host.choose_field(panel, 0);
  if (!f || f->path.empty()) return std::nullopt;
  return Field{field_code(f->width, 0, f->path, f->picture), f->name};
}

std::optional<std::string> MergeFormBuilder::ask_label(const std::string& name) {
  p_.messages.message(kLabelScreen);
  const ScreenPosition at = p_.screen.get_position();
  // The label can fill the row from where the message left the cursor, with at least one column; a
  // longer name is cut to fit.
  std::vector<uint8_t> field(
      static_cast<size_t>(std::max(1, Screen::kLastColumn - at.col)), ' ');
  std::copy_n(name.begin(), std::min(name.size(), field.size()), field.begin());
  Key ending;
  p_.dialogs.run_line_editor(field, at.row, at.col, LineEditOptions{}, nullptr,
                             &ending);
  p_.windows.message_window_close();
  if (ending.is(kCmdEscape) || ending.is(kCmdHelp)) return std::nullopt;
  size_t end = field.size();
  while (end > 0 && field[end - 1] == ' ') --end;
  // The blanks cut off include the padding, so a label of blanks alone comes back empty and build
  // adds none.
  return std::string(field.begin(), field.begin() + static_cast<long>(end));
}

}  // namespace zq
