// The one-line answers of the designers' dialogs: a line typed after a
// prompt screen (Esc gives up what was typed), and lists of field numbers
// typed and shown.

#ifndef ZQ_PANELS_DESIGNER_LINES_H_
#define ZQ_PANELS_DESIGNER_LINES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/dialogs.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/windows.h"
#include "records/panel_definition.h"

namespace zq {

struct DesignerPrompt {
  Windows& windows;
  Keyboard& keyboard;
  Messages& messages;
  Dialogs& dialogs;

  // Screen `screen` in the message window and a line prefilled with
  // `text`; nothing when it was left unchanged or with Esc.
  std::optional<std::string> ask(int screen, const std::string& text = {});
};

// Whole numbers typed with blanks or commas between them; nothing when
// something else is typed.
std::optional<std::vector<int>> typed_numbers(const std::string& typed);
// A typed list of field numbers (blanks or commas between them); nothing
// when a number is not one of the panel's fields, or when `allow_empty`
// is false and the list is empty.
std::optional<std::vector<uint8_t>> typed_field_list(const PanelDefinition& panel,
                                                     const std::string& typed,
                                                     bool allow_empty);
// The numbers as a list to type again: "2 1".
std::string field_list_text(const std::vector<uint8_t>& numbers);

}  // namespace zq

#endif  // ZQ_PANELS_DESIGNER_LINES_H_
