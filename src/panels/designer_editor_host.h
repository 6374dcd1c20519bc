// The screen-text editor's host while a panel is designed: the keys and
// dialogs of the running program, and the designer's own functions that
// the editor calls in designer mode, working on the definition being
// designed and on the text through the editor's EditorText:
//
//   group 10, 3  F4 / F9: a new field; its picture is asked (screen 428),
//                the field made from it and its marker put at the cursor
//   group 10, 9  before a cut or deletion: a panel with indexes asks
//                question 436 when markers would go
//   group 10, 7  after a cut: the fields of the cut markers are held, so
//                that a paste brings them back whole
//   group 10, 8  another cut replaces the held block: those fields go
//   group 10, 4  F6 on a field marker: the field's information page
//                (function 33 of group 11)
//   group 4, 7   F5, Shift+F3 and the F8 keys on the text: the field under
//                the cursor becomes the current one, and the edit ends
//                for the design loop to act on the key
//
// Every other function goes to the program's function groups.

#ifndef ZQ_PANELS_DESIGNER_EDITOR_HOST_H_
#define ZQ_PANELS_DESIGNER_EDITOR_HOST_H_

#include <cstdint>
#include <vector>

#include "console/dialogs.h"
#include "console/function_groups.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/windows.h"
#include "editor/console_editor_host.h"
#include "editor/editor_session.h"
#include "records/panel_definition.h"
#include "values/national_settings.h"

namespace zq {

class DesignerEditorHost final : public EditorHost {
 public:
  static constexpr int kDesignerGroup = 10;
  static constexpr int kNewFieldFunction = 3;
  static constexpr int kRecordCutFunction = 7;
  static constexpr int kDropCutFunction = 8;
  static constexpr int kMayRemoveFunction = 9;
  static constexpr int kFieldPageFunction = 4;
  static constexpr int kListsGroup = 11;
  static constexpr int kInformationPageFunction = 33;
  static constexpr int kPanelGroup = 4;
  static constexpr int kFieldStepFunction = 7;
  static constexpr int kNewFieldScreen = 428;
  static constexpr int kRemoveIndexedFieldsScreen = 436;
  static constexpr int kPictureOutsideScreen = 224;
  static constexpr int kDefinitionFullText = 279;
  static constexpr int kNotBuiltText = 307;
  // Keys that end the edit from function 7 of group 4.
  static constexpr uint8_t kScanF5 = 63;
  static constexpr uint8_t kScanShiftF3 = 86;
  static constexpr uint8_t kScanShiftF8 = 91;
  static constexpr uint8_t kScanCtrlF8 = 101;
  static constexpr uint8_t kScanAltF8 = 111;

  struct Parts {
    Keyboard& keyboard;
    Dialogs& dialogs;
    Messages& messages;
    Windows& windows;
    FunctionGroups& groups;
    const NationalSettings& national;
  };

  DesignerEditorHost(const Parts& parts, PanelDefinition& design);

  // Before each run of the editor; what the run asked for is read after.
  void start_edit();
  // The scan code of the key that ended the edit for the design loop, 0
  // when the edit was simply left.
  uint8_t request() const { return request_; }
  // The current field's number (0: none).
  int current_field() const { return current_field_; }
  // The fields of cut markers held for pasting.
  const std::vector<int>& held_fields() const { return held_; }

  // EditorHost.
  EditorKey read_key() override;
  bool keep_changed_text() override { return inner_.keep_changed_text(); }
  bool call_function(int function, int group) override;
  void update_status() override { inner_.update_status(); }
  void attach_text(EditorText* text) override { text_ = text; }
  void run_in_group(int group, const std::function<void()>& body) override {
    inner_.run_in_group(group, body);
  }
  std::string short_text(int t) override { return inner_.short_text(t); }
  int choose_entry(int message, int base) override {
    return inner_.choose_entry(message, base);
  }
  std::optional<int> ask_number(int message) override {
    return inner_.ask_number(message);
  }
  std::optional<std::string> ask_text(int message) override {
    return inner_.ask_text(message);
  }
  bool ask_yes_no(int message) override { return inner_.ask_yes_no(message); }
  std::optional<int> choose_panel(int message) override {
    return inner_.choose_panel(message);
  }
  std::optional<ChosenField> choose_field(int panel, int message) override {
    return inner_.choose_field(panel, message);
  }
  void notice(int message) override { inner_.notice(message); }

 private:
  bool new_field();
  bool may_remove();
  void record_cut();
  void field_step();
  void not_built();

  Parts p_;
  PanelDefinition& design_;
  ConsoleEditorHost inner_;
  EditorText* text_ = nullptr;
  uint8_t last_scan_ = 0;
  uint8_t request_ = 0;
  int current_field_ = 0;
  std::vector<int> held_;
};

}  // namespace zq

#endif  // ZQ_PANELS_DESIGNER_EDITOR_HOST_H_
