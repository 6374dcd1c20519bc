// The report code menu of the editor (Ctrl+F7 in a report body): a menu
// per report section offers the codes that make sense there, and each
// entry leads to a step that asks what the code needs and builds it.
//
//   section          menu  entries  steps of entries 1..
//   1 report header  158   10       5 13 4 1 9 15 22 24 26 16
//   2 page header    160   4        5 13 11 25
//   3 group header   162   4        5 13 2 1
//   4 record section 164   10       5 13 2 4 3 7 8 10 16 23
//   5 group footer   166   5        5 13 4 1 8
//   6 page footer    168   5        5 13 4 12 8
//   7 report footer  170   6        5 13 1 8 24 4
//
// A prompt answered with nothing, or Esc, builds nothing.

#ifndef ZQ_EDITOR_REPORT_CODE_MENU_H_
#define ZQ_EDITOR_REPORT_CODE_MENU_H_

#include <optional>
#include <vector>

#include "editor/code_templates.h"
#include "editor/editor_session.h"

namespace zq {

// The codes a menu step builds, in order.
struct CodeInsertion {
  std::vector<CodeData> codes;
  // True when the cursor is left on the first code (a linked report),
  // else it goes after the last one.
  bool cursor_on_first = false;
  // Not 0: the code is a calculated value of this report variable with
  // no source yet; the editor ends with a save so that the calculation
  // can be written (calculated_value.h).
  int calculation_variable = 0;
  // The step rewrote the whole text (the merge-form builder): nothing is
  // inserted, and the text is shown again from its start.
  bool text_rebuilt = false;
};

class ReportCodeMenu {
 public:
  static constexpr int kFirstSectionMenuScreen = 156;  // + 2 x section
  static constexpr int kFieldsMenuScreen = 176;
  static constexpr int kLinkedReportMenuScreen = 190;
  static constexpr int kCountersMenuScreen = 296;
  static constexpr int kTotalKindMenuScreen = 156;
  static constexpr int kNumberPromptScreen = 155;
  static constexpr int kPageNumberPromptScreen = 345;
  static constexpr int kColumnCountScreen = 86;
  static constexpr int kColumnWidthScreen = 346;
  static constexpr int kColumnThirdScreen = 211;
  static constexpr int kTabColumnScreen = 153;
  static constexpr int kBreakFieldScreen = 180;
  static constexpr int kAssignedFieldScreen = 118;
  static constexpr int kLinkedPanelScreen = 142;
  static constexpr int kLinkFieldScreen = 68;
  static constexpr int kInputPromptScreen = 204;
  static constexpr int kSecondTextScreen = 347;
  static constexpr uint8_t kDefaultColumnWidth = 40;

  ReportCodeMenu(EditorHost& host, uint8_t report_panel)
      : host_(host), report_panel_(report_panel) {}

  // The menu of `section` (1 to 7) and the step of the chosen entry.
  std::optional<CodeInsertion> choose(int section);
  // The tab code: a column asked for with prompt 153 (0 builds nothing).
  std::optional<CodeData> tab();
  // A field code for a field chosen from the field list; in a footer a
  // number or time field asks for its total kind first.
  std::optional<CodeData> field(int section);
  // A field code that shows report variable n with a picture typed in.
  std::optional<CodeData> expression_field();

 private:
  std::optional<CodeInsertion> step(int s, int section);
  std::optional<CodeInsertion> fields_menu(int section);
  std::optional<CodeInsertion> counters_menu();
  std::optional<CodeInsertion> linked_report(int section);
  // Entries 1 and 2 of the linked-report menu: a linked report for the
  // panel that a chosen field's link leads to, all sections (variant 0)
  // or the record section only (variant 1).
  std::optional<CodeInsertion> report_through_link(int section, int variant);
  // A field of the report's own panel, chosen with message `screen`.
  std::optional<uint8_t> own_field(int screen);
  std::optional<int> number(int screen);

  EditorHost& host_;
  uint8_t report_panel_;
};

}  // namespace zq

#endif  // ZQ_EDITOR_REPORT_CODE_MENU_H_
