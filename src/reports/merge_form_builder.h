// The merge-form builder (function 14 of group 11, offered in the report
// header's code menu): fills a report body with the layout of a
// word-processor merge file (merge_form_body.h), one field per step.
//
// Each step screen 280 asks for a digit: 0 ends, 1 a field chosen from
// the field list, 2 an expression field (a report variable and a
// picture). The field's label is then edited with screen 282, starting
// from the field's description; a label left empty or cancelled with Esc
// puts nothing in the header. A step that would make the body too long
// to edit ends the builder without its field.

#ifndef ZQ_REPORTS_MERGE_FORM_BUILDER_H_
#define ZQ_REPORTS_MERGE_FORM_BUILDER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/dialogs.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/windows.h"
#include "editor/editor_session.h"

namespace zq {

class MergeFormBuilder {
 public:
  static constexpr int kStepScreen = 280;
  static constexpr int kStepDigits = 3;
  static constexpr int kLabelScreen = 282;

  struct Parts {
    Screen& screen;
    Windows& windows;
    Messages& messages;
    Dialogs& dialogs;
    // The field list and the prompts of the expression field.
    EditorHost& editor_host;
  };

  explicit MergeFormBuilder(const Parts& parts) : p_(parts) {}

  // The steps over `body` (a content stream, empty for an empty text) of
  // a report of panel `panel`; the body as built.
  std::vector<uint8_t> build(std::vector<uint8_t> body, uint8_t panel);

 private:
  struct Field {
    std::vector<uint8_t> code;
    std::string name;
  };
  std::optional<Field> next_field(int step, uint8_t panel);
  // Nothing when cancelled.
  std::optional<std::string> ask_label(const std::string& name);

  Parts p_;
};

}  // namespace zq

#endif  // ZQ_REPORTS_MERGE_FORM_BUILDER_H_
