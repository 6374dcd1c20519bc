/*
 * Turns choices from the report code menus into the bytes of report codes. choose() looks up the
 * section's menu in the two tables and hands the step number to step(), which builds a code at
 * once, asks the host for values, or goes on to a submenu. Results travel back as a CodeInsertion
 * that the caller has to put into the text. An empty result means that there is nothing to insert,
 * either because an answer was refused or because the host ran another function instead.
 */
#include "editor/report_code_menu.h"

#include <array>

#include "editor/calculated_value.h"

namespace zq {

namespace {

constexpr int kSections = 7;
// Rows of kSteps with fewer entries are filled up with zeros. The menu bases keep a choice off
// that filling, and step 0 builds nothing in any case.
constexpr int kMaxEntries = 10;

// The menu base of each section: entries 1 .. base - 1 are offered.
constexpr std::array<int, kSections> kMenuBase = {11, 5, 5, 11, 6, 6, 7};

// The step behind each entry of each section's menu.
constexpr std::array<std::array<int, kMaxEntries>, kSections> kSteps = {{
    {5, 13, 4, 1, 9, 15, 22, 24, 26, 16},
    {5, 13, 11, 25},
    {5, 13, 2, 1},
    {5, 13, 2, 4, 3, 7, 8, 10, 16, 23},
    {5, 13, 4, 1, 8},
    {5, 13, 4, 12, 8},
    {5, 13, 1, 8, 24, 4},
}};

constexpr int kFieldsMenuBase = 14;
constexpr int kLinkedReportMenuBase = 5;
constexpr int kCountersMenuBase = 6;
constexpr int kTotalKindMenuBase = 7;
constexpr int kFirstFooterSection = 5;
// The path of a field of the report's own panel: 1, the field number.
constexpr size_t kOwnFieldPathLength = 2;

// Functions of other groups that some steps hand over to.
constexpr int kSummaryFieldsFunction = 44;  // group 9
constexpr int kBodyScanGroup = 13;
constexpr int kLinkedFieldReportFunction = 3;  // group 13
constexpr int kListsGroup = 11;
constexpr int kMergeBodyFunction = 14;  // group 11

// Leaves the other fields at their defaults, so the cursor goes after the code.
CodeInsertion one(CodeData code) { return {{std::move(code)}, false}; }

// Writes a length byte and then the characters, cut to 255 so that the length fits its byte: "ab"
// becomes 2, 'a', 'b'.
void put_counted(CodeData& d, const std::string& s) {
  const size_t n = std::min<size_t>(s.size(), 255);
  d.push_back(static_cast<uint8_t>(n));
  d.insert(d.end(), s.begin(), s.begin() + static_cast<long>(n));
}

}  // namespace

// Refuses whatever does not fit the single byte that the codes hold: 256 would otherwise be stored
// as 0. Zero passes, so steps that cannot use it test for it themselves.
std::optional<int> ReportCodeMenu::number(int screen) {
  const std::optional<int> n = host_.ask_number(screen);
  if (!n || *n < 0 || *n > 255) return std::nullopt;
  return n;
}

// Section 3 shows screen 156 + 2 * 3 = 162 with base 5; entry 2 there takes kSteps[2][1] = 13,
// which builds the code 65.
std::optional<CodeInsertion> ReportCodeMenu::choose(int section) {
  if (section < 1 || section > kSections) return std::nullopt;
  const int base = kMenuBase[static_cast<size_t>(section - 1)];
  const int entry = host_.choose_entry(kFirstSectionMenuScreen + 2 * section, base);
  if (entry < 1 || entry >= base) return std::nullopt;
  return step(kSteps[static_cast<size_t>(section - 1)][static_cast<size_t>(entry - 1)],
              section);
}

// Step numbers are shared by the sections, so a code offered in several menus is built in one
// place. The section matters only to the steps that build linked reports.
std::optional<CodeInsertion> ReportCodeMenu::step(int s, int section) {
  switch (s) {
    case 1:
      return one({11});
    case 2:
      return one({12});
    case 3: {
      const std::optional<int> count = number(kColumnCountScreen);
      if (!count || *count == 0) return std::nullopt;
      // Only the count can cancel the step. A refused width, such as no answer or 300, becomes the
      // default of 40, and a refused third value becomes 0.
      const uint8_t width = static_cast<uint8_t>(
          number(kColumnWidthScreen).value_or(kDefaultColumnWidth));
      const uint8_t third =
          static_cast<uint8_t>(number(kColumnThirdScreen).value_or(0));
      return one(columns_code(static_cast<uint8_t>(*count), width, third));
    }
    case 4:
      return one({13});
    case 5:
      return fields_menu(section);
    case 7: {
      const int entry =
          host_.choose_entry(kLinkedReportMenuScreen, kLinkedReportMenuBase);
      // Entries 1 and 2 differ only in the variant, which counts from 0.
      if (entry == 1 || entry == 2) return report_through_link(section, entry - 1);
      if (entry == 3) return linked_report(section);
      // The called function does its own work; its result is not used and no code is inserted from
      // here.
      if (entry == 4) host_.call_function(kLinkedFieldReportFunction, kBodyScanGroup);
      return std::nullopt;
    }
    case 8:
      return one(field_template(FieldTemplate::kSystemValue4));
    case 9: {
      const std::optional<uint8_t> f = own_field(kBreakFieldScreen);
      if (!f) return std::nullopt;
      return one(break_field_code(*f));
    }
    case 10: {
      // The number is asked for before the field, and the code holds them in the same order.
      const std::optional<int> n = number(kNumberPromptScreen);
      if (!n) return std::nullopt;
      const std::optional<uint8_t> f = own_field(kAssignedFieldScreen);
      if (!f) return std::nullopt;
      return one({18, static_cast<uint8_t>(*n), *f});
    }
    case 11:
      return one({16});
    case 12:
      return one({17});
    case 13:
      return one({65});
    case 15: {
      const std::optional<int> n = number(kNumberPromptScreen);
      if (!n) return std::nullopt;
      const std::optional<std::string> prompt = host_.ask_text(kInputPromptScreen);
      if (!prompt) return std::nullopt;
      // A refused second text counts as empty, so the code still carries two counted strings; only
      // the first prompt can cancel.
      const std::string second = host_.ask_text(kSecondTextScreen).value_or("");
      CodeData d = {21, static_cast<uint8_t>(*n)};
      put_counted(d, *prompt);
      put_counted(d, second);
      return one(std::move(d));
    }
    case 16:
      return counters_menu();
    case 22:
      return one({22, 0, 0, 0});
    case 23:
      return one({23, 0});
    case 24:
      return linked_report(section);
    case 25:
      return one({24, 0});
    case 26: {
      // The codes stay empty here: text_rebuilt alone tells the caller that the text has changed.
      if (!host_.call_function(kMergeBodyFunction, kListsGroup)) return std::nullopt;
      CodeInsertion rebuilt;
      rebuilt.text_rebuilt = true;
      return rebuilt;
    }
    default:
      return std::nullopt;
  }
}

std::optional<CodeInsertion> ReportCodeMenu::fields_menu(int section) {
  (void)section;
  const int entry = host_.choose_entry(kFieldsMenuScreen, kFieldsMenuBase);
  switch (entry) {
    case 1:
      return one(field_template(FieldTemplate::kDate));
    case 2:
      return one(field_template(FieldTemplate::kTime));
    case 3:
      return one(field_template(FieldTemplate::kSystemValue3));
    case 5:
      if (std::optional<CodeData> d = expression_field()) return one(std::move(*d));
      return std::nullopt;
    case 6: {
      // The page number takes two bytes in its code, so this prompt skips number() and its limit
      // of 255.
      const std::optional<int> n = host_.ask_number(kPageNumberPromptScreen);
      if (!n || *n < 0 || *n > 0xFFFF) return std::nullopt;
      return one(page_number_code(static_cast<uint16_t>(*n)));
    }
    case 7:
    case 8:
    case 9:
    case 10:
      // The four entries share code 29 and differ in its second byte, 1 to 4: entry 8 gives 29, 2.
      return one({29, static_cast<uint8_t>(entry - 6)});
    case 11:
      host_.call_function(kSummaryFieldsFunction, 9);
      return std::nullopt;
    case 12:
    case 13: {
      const std::optional<int> n = number(kNumberPromptScreen);
      if (!n) return std::nullopt;
      return one(
          {static_cast<uint8_t>(entry == 12 ? 31 : 32), static_cast<uint8_t>(*n)});
    }
    case 4: {
      const std::optional<int> n = number(kNumberPromptScreen);
      // Variable 0 is refused because 0 in calculation_variable means that the code is no
      // calculation.
      if (!n || *n == 0) return std::nullopt;
      CodeInsertion calculation =
          one(calculation_placeholder(static_cast<uint8_t>(*n)));
      calculation.calculation_variable = *n;
      return calculation;
    }
    default:
      return std::nullopt;
  }
}

std::optional<CodeInsertion> ReportCodeMenu::counters_menu() {
  const int entry = host_.choose_entry(kCountersMenuScreen, kCountersMenuBase);
  if (entry == 4) return one({28, 0});
  // Indexed by the entry itself: entry 2 gives code 27. The zeros at 0 and 4 mark entries without
  // a numbered code; entry 4 has been dealt with above.
  static constexpr std::array<uint8_t, 6> kKinds = {0, 19, 27, 26, 0, 30};
  if (entry < 1 || entry >= kCountersMenuBase ||
      kKinds[static_cast<size_t>(entry)] == 0) {
    return std::nullopt;
  }
  const std::optional<int> n = number(kNumberPromptScreen);
  if (!n) return std::nullopt;
  return one({kKinds[static_cast<size_t>(entry)], static_cast<uint8_t>(*n)});
}

std::optional<uint8_t> ReportCodeMenu::own_field(int screen) {
  // These codes hold a field number of the report's panel: a field
  // reached through links cannot be named there.
  const std::optional<ChosenField> f = host_.choose_field(report_panel_, screen);
  // A path of 1, 7 gives field 7, while a longer path is refused.
  if (!f || f->path.size() != kOwnFieldPathLength) return std::nullopt;
  return f->path.back();
}

std::optional<CodeInsertion> ReportCodeMenu::report_through_link(int section,
                                                                 int variant) {
  const std::optional<ChosenField> f =
      host_.choose_field(report_panel_, kLinkFieldScreen);
  // Besides a field of the report's own panel this needs one whose link leads somewhere, as
  // link_panel becomes the panel of the linked report.
  if (!f || f->path.size() != kOwnFieldPathLength || f->link_panel == 0) {
    return std::nullopt;
  }
  return CodeInsertion{
      linked_report_codes(f->link_panel, report_panel_, f->path.back(),
                          static_cast<uint8_t>(variant), static_cast<uint8_t>(section)),
      true};
}

// The panel is picked directly, so no link field takes part and both the field and the variant are
// passed as 0. The panel number must fit one byte.
std::optional<CodeInsertion> ReportCodeMenu::linked_report(int section) {
  const std::optional<int> panel = host_.choose_panel(kLinkedPanelScreen);
  if (!panel || *panel <= 0 || *panel > 255) return std::nullopt;
  return CodeInsertion{linked_report_codes(static_cast<uint8_t>(*panel), report_panel_,
                                           0, 0, static_cast<uint8_t>(section)),
                       true};
}

std::optional<CodeData> ReportCodeMenu::tab() {
  const std::optional<int> column = host_.ask_number(kTabColumnScreen);
  if (!column || *column <= 0 || *column > 0xFFFF) return std::nullopt;
  // The user counts columns from 1 and the code from 0: column 1 is stored as 0.
  return tab_code(static_cast<uint16_t>(*column - 1));
}

std::optional<CodeData> ReportCodeMenu::expression_field() {
  const std::optional<int> n = number(kNumberPromptScreen);
  if (!n) return std::nullopt;
  const std::optional<std::string> picture = host_.ask_text(kSecondTextScreen);
  if (!picture || picture->empty()) return std::nullopt;
  // The path starts with 0 where a field of the report's panel has 1; the variable's number
  // follows.
  const uint8_t path[] = {0, static_cast<uint8_t>(*n)};
  // The picture's length serves as the field width, held to what one byte can take.
  const uint8_t width = static_cast<uint8_t>(std::min<size_t>(picture->size(), 255));
  return field_code(width, 0, path, *picture);
}

std::optional<CodeData> ReportCodeMenu::field(int section) {
  const std::optional<ChosenField> f = host_.choose_field(report_panel_, 0);
  if (!f || f->path.empty()) return std::nullopt;
  uint8_t total = 0;
  // Total stays 0 in sections 1 to 4 and for fields that cannot be totalled, and the menu is not
  // shown for them.
  if (section >= kFirstFooterSection && f->may_total) {
    const int entry = host_.choose_entry(kTotalKindMenuScreen, kTotalKindMenuBase);
    // Leaving the menu gives up the whole field rather than inserting it without a total.
    if (entry == 0) return std::nullopt;
    total = static_cast<uint8_t>(entry);
  }
  return field_code(f->width, total, f->path, f->picture);
}

}  // namespace zq
