// Editing the help text a field keeps for F3 (Shift+F3 in the help of a
// field being entered).

#include "runtime/program.h"

namespace zq {
namespace {

// Short text 4 says how the help text is edited.
constexpr int kEditingHelpText = 4;
// A descriptor's text pointer with this high byte is no object of the
// field's own.
constexpr uint32_t kNotOwnedMark = 0xFF0000;

}  // namespace

std::optional<uint32_t> Program::edit_field_help(uint32_t current) {
  if (state_.session.read_only || record_screen_.depth() == 0) {
    keyboard_.error_signal();
    return std::nullopt;
  }
  OpenPanel& open = record_screen_.open_panels().top();
  const std::optional<FieldEntry> field = open.definition.field_at(open.state.field);
  std::optional<FieldDescriptor> descriptor;
  if (field) descriptor = open.definition.descriptor(*field);
  if (!descriptor || descriptor->text != current) {
    keyboard_.error_signal();
    return std::nullopt;
  }
  const int top = windows_.message_window_open();
  screen_.set_position(top + Windows::kWindowTextRows, 3);
  screen_.put_text(messages_.short_text_plain(kEditingHelpText));
  const uint32_t owned = (current & kNotOwnedMark) == kNotOwnedMark ? 0 : current;
  const std::optional<std::vector<uint8_t>> text =
      text_editor_.edit(owned, {top, 2, 76, Windows::kWindowTextRows}, false);
  windows_.message_window_close();
  if (!text) return std::nullopt;

  ObjectStore& structure = storage_.structure_store();
  PanelDefinition changed = open.definition;
  descriptor->text = text->empty() ? 0 : structure.store(*text);
  changed.put_descriptor(*field, *descriptor);
  panels_.save(changed);
  open.definition = changed;
  if (owned != 0) structure.free(owned);
  return descriptor->text;
}

}  // namespace zq
