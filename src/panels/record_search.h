// The search of the record panels: the form on which the user writes a
// record selection, and the selection each panel has at this station.
//
// The form is the panel drawn without a record. Every field that holds a
// stored value shows its condition in its place; the condition of the
// current field is typed on the bottom row after short text 10 and the
// field number, with the hint of short text 223 above it:
//
//   a value       the field equals it
//   low..high     the field lies within the range
//   *text         the text field contains the text
//
// Enter, Tab and Down go to the next field (Enter on the last one
// accepts), Shift+Tab and Up to the one before; F7, F9 and F10 accept the
// form, Esc leaves it and changes nothing. A condition that is no value
// of its field is refused with the error signal and stays to be mended.
// The accepted conditions, in field-table order, are the panel's current
// selection from then on; a form left empty is a selection without
// conditions, which takes the panel's selection away.

#ifndef ZQ_PANELS_RECORD_SEARCH_H_
#define ZQ_PANELS_RECORD_SEARCH_H_

#include <map>
#include <optional>

#include "console/dialogs.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/screen_text.h"
#include "console/windows.h"
#include "records/panel_store.h"
#include "records/record_selection.h"
#include "storage/storage.h"
#include "values/national_settings.h"

namespace zq {

class RecordSearch {
 public:
  static constexpr int kFieldLabelText = 10;
  static constexpr int kEqualText = 105;
  static constexpr int kContainsText = 106;
  static constexpr int kRangeToText = 193;
  static constexpr int kAndText = 194;
  static constexpr int kAnyKeyText = 195;
  static constexpr int kHintText = 223;
  static constexpr int kFirstConditionRow = 2;
  static constexpr int kConditionRows = 20;
  static constexpr int kHintRow = 23;
  static constexpr int kInputRow = 24;

  struct Parts {
    Storage& storage;
    Screen& screen;
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
    Dialogs& dialogs;
    ScreenText& text;
    PanelStore& panels;
    const NationalSettings& national;
  };

  explicit RecordSearch(const Parts& parts) : p_(parts) {}

  // The panel's current selection at this station, or nothing.
  const RecordSelection* current(int panel) const;
  // Runs the form on `panel` from `start` (its conditions shown when it
  // suits the panel); the accepted selection, which becomes the panel's
  // current one, or nothing when the user left the form.
  std::optional<RecordSelection> define(int panel, const RecordSelection& start);
  // The conditions one a line, on a cleared screen: "Field 3 is 10 to
  // 20", "and Field 1 contains mi" (short texts 10, 105, 193, 106, the
  // later lines led by 194), then 195 and a key; a page at a time.
  void show_conditions(const RecordSelection& selection);
  // One condition's line, without the leading 194.
  std::string condition_line(const PanelDefinition* panel, const SelectionCondition& c);

  // Another database: the selections of the last one are gone.
  void forget() { current_.clear(); }

 private:
  void draw(const PanelDefinition& panel, const std::vector<FieldEntry>& fields,
            const std::vector<std::string>& texts, size_t at);

  Parts p_;
  std::map<int, RecordSelection> current_;
};

}  // namespace zq

#endif  // ZQ_PANELS_RECORD_SEARCH_H_
