// A field's information page (function 33 of group 11): what the
// designer knows of one field, on screen 452 in the message window, one
// value a row beside the screen's labels, until a key:
//
//   the field's number and kind      (plain, derived, linked, link marker)
//   its picture
//   its place and size on the panel  (column row, width x height)
//   its storage                      (class and byte 3, record offset, size)
//   its options                      (the words of the set bits)
//   its link                         (the summary line, function 32)
//
// The values are made apart from the drawing so that they can be read
// back.

#ifndef ZQ_PANELS_FIELD_INFORMATION_H_
#define ZQ_PANELS_FIELD_INFORMATION_H_

#include <string>
#include <vector>

#include "console/function_groups.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/windows.h"
#include "records/panel_definition.h"
#include "values/national_settings.h"

namespace zq {

// The page's values, one per row, the link row last (empty when the
// field has no link: the caller draws the summary there). Nothing for a
// field the panel does not have.
std::vector<std::string> field_information(const PanelDefinition& panel, int field,
                                           const NationalSettings& national);

class FieldInformationPage {
 public:
  static constexpr int kScreen = 452;
  // Where the values start on each row, right of the labels.
  static constexpr int kValueColumn = 24;
  static constexpr int kListsGroup = 11;
  static constexpr int kLinkSummaryFunction = 32;

  struct Context {
    Screen& screen;
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
    FunctionGroups& groups;
    const NationalSettings& national;
  };

  explicit FieldInformationPage(const Context& context) : c_(context) {}

  // Shows the page and waits for a key; false for a field the panel does
  // not have.
  bool show(const PanelDefinition& panel, int field);

 private:
  Context c_;
};

}  // namespace zq

#endif  // ZQ_PANELS_FIELD_INFORMATION_H_
