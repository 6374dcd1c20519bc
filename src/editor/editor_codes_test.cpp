// Embedded codes in the long-text editor: how each kind is shown, the
// codes the menus insert (their bytes written out here by hand), the
// attribute switches and the marked blocks, each checked in the stored
// text the editor hands back.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "editor/editor_test_util.h"
#include "editor/long_text_editor.h"

namespace zq {
namespace {

using Bytes = std::vector<uint8_t>;
using Rows = std::vector<std::string>;

std::string rule(int n, uint8_t c) {
  return std::string(static_cast<size_t>(n), static_cast<char>(c));
}
// A labelled line of `width` columns: `text` then the fill.
std::string label(const std::string& text, uint8_t fill, int width = 40) {
  return text + rule(width - static_cast<int>(text.size()), fill);
}

const Bytes kDateField = {254, 16,  2,   8,   1,   0,   11,  'D', '9',
                          '9', '/', '9', '9', '/', '9', '9', '9', '9'};
const Bytes kBoldOn = {254, 5, 66, 1, 1, 0, 1};
const Bytes kBoldOff = {254, 5, 66, 1, 1, 1, 0};

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A stored stream as symbols: characters as they are, "\n" for a line
// break, {b+} {b-} {u+} {u-} for attribute codes, {k} for a code of kind k.
std::string symbols(std::span<const uint8_t> s) {
  std::string out;
  for (size_t i = 0; i < s.size() && s[i] != 0;) {
    if (s[i] == 255) {
      out += '\n';
      i += 1;
    } else if (s[i] == 254) {
      const uint8_t kind = s[i + 2];
      if (kind == 66) {
        out += std::string("{") +
               (s[i + 3] == 1   ? "b"
                : s[i + 3] == 2 ? "u"
                                : "t") +
               ((s[i + 6] & 1) ? "+}" : "-}");
      } else {
        out += "{" + std::to_string(kind) + "}";
      }
      i += 2u + s[i + 1];
    } else {
      out.append(s.begin() + static_cast<long>(i) + 1,
                 s.begin() + static_cast<long>(i) + 1 + s[i]);
      i += 1u + s[i];
    }
  }
  return out;
}

class CodesRig : public EditorRig {
 public:
  using EditorRig::EditorRig;
  Bytes stored(uint32_t pointer) {
    if (pointer == 0) return {0};
    const ObjectBuffer& o = texts().read(pointer);
    return Bytes(o.data().begin(), o.data().end());
  }
  // Runs the script on `text` and gives back the text afterwards (the
  // same one when nothing was saved).
  uint32_t edit(uint32_t text, const EditRequest& base, const std::string& script) {
    EditRequest r = base;
    r.text = text;
    const EditResult e = run(r, script);
    return e.saved() ? e.new_text : text;
  }
  EditRequest report_request(int width = 40, int height = 6) {
    EditRequest r = request(0, width, height);
    r.modes.report_mode = true;
    return r;
  }
};

TEST(EditorCodes, EachKindIsShownAsItsLine) {
  struct Case {
    const char* name;
    Bytes stream;
    bool report_mode;
    Rows rows;
  };
  const Case cases[] = {
      {"a section marker", {254, 1, 4, 0}, true, {label(rule(25, 196) + "<162>", 196)}},
      {"text before a marker ends its line",
       {3, 'a', 'b', 'c', 254, 1, 6, 0},
       true,
       {"abc", label(rule(25, 196) + "<164>", 196)}},
      {"a linked report: its variant, link field and panel",
       {254, 8, 63, 2, 1, 5, 1, 0, 4, 0, 0},
       true,
       {label(rule(15, 205) + "<181> 5 2", 205)}},
      {"the end of a linked report",
       {254, 7, 10, 1, 2, 0, 0, 0, 4, 0},
       true,
       {label(rule(25, 205) + "<182>", 205)}},
      {"a page break", {254, 1, 11, 0}, true, {label(rule(20, '-') + "<214>", '-')}},
      {"columns: count, width and a third value",
       {254, 4, 14, 3, 40, 2, 0},
       true,
       {label(rule(15, '-') + " 3<170> 40 2", '-')}},
      {"a break field",
       {254, 3, 15, 7, 0, 0},
       true,
       {label(rule(20, '-') + "<171> 7", '-')}},
      {"an assignment",
       {254, 3, 18, 4, 9, 0},
       true,
       {label(rule(20, '-') + "<88> 4<89> 9", '-')}},
      {"a condition with its variable",
       {254, 2, 19, 5, 0},
       true,
       {label(rule(20, '-') + "<174> 5", '-')}},
      {"a page number of 16 bits",
       {254, 3, 25, 0x2C, 0x01, 0},
       true,
       {label(rule(20, '-') + "<184> 300", '-')}},
      {"counter 2", {254, 2, 29, 2, 0}, true, {label(rule(20, '-') + "<189>", '-')}},
      {"a field in a report body",
       cat({{2, 'a', 'b'}, kDateField, {1, 'c', 0}}),
       true,
       {"ab" + rule(8, 178) + "c"}},
      {"a field elsewhere shows its picture",
       cat({{2, 'a', 'b'}, kDateField, {1, 'c', 0}}),
       false,
       {"abD99/99/9c"}},
      {"a tab fills up to its column",
       {1, 'a', 254, 3, 64, 5, 0, 1, 'b', 0},
       true,
       {"a    b"}},
      {"a code 1 after a section marker",
       {254, 1, 3, 254, 1, 1, 0},
       true,
       {label(rule(25, 196) + "<161>", 196), rule(25, ' ') + "<129>"}},
      {"attribute codes take no room",
       cat({{1, 'a'}, kBoldOn, {1, 'b'}, kBoldOff, {1, 'c', 0}}),
       true,
       {"abc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodesRig rig;
    EditRequest r = rig.report_request();
    r.modes.report_mode = c.report_mode;
    r.text = rig.store(c.stream);
    rig.run(r, "<Esc>");
    Rows rows = rig.window(r);
    rows.resize(c.rows.size());
    EXPECT_EQ(rows, c.rows);
  }
}

TEST(EditorCodes, ALabelledLineCountsAsOneColumn) {
  CodesRig rig;
  const EditRequest r = rig.report_request();
  const uint32_t text = rig.edit(rig.store({254, 1, 11, 1, 'x', 0}), r, "<Right>Y<F7>");
  EXPECT_EQ(symbols(rig.stored(text)), "{11}Yx");
}

TEST(EditorCodes, TheCursorDoesNotRestOnASectionMarker) {
  // Moving up onto the marker puts the cursor past it again.
  CodesRig rig;
  const EditRequest r = rig.report_request();
  const uint32_t text = rig.edit(rig.store({1, 'a', 255, 254, 1, 6, 1, 'x', 0}), r,
                                 "<Down><Down><Up>Y<F7>");
  EXPECT_EQ(symbols(rig.stored(text)), "a\n{6}Yx");
}

TEST(EditorCodes, TheDateFieldFromTheMenuHasTheTemplateBytes) {
  CodesRig rig;
  rig.host().answers = {1, 1};  // fields, then the date field
  const uint32_t text =
      rig.edit(rig.store_text("ab"), rig.report_request(), "<Right><CtrlF7><F7>");
  EXPECT_EQ(rig.stored(text), cat({{1, 'a'}, kDateField, {1, 'b', 0}}));
  EXPECT_EQ(rig.host().asked, (std::vector<int>{158, 176}));
  EXPECT_EQ(rig.host().groups, (std::vector<int>{9}));
}

TEST(EditorCodes, MenuStepsBuildTheirCodes) {
  struct Case {
    const char* name;
    Bytes before;  // the text; the cursor starts after its first item
    std::vector<int> answers;
    std::vector<std::string> texts;
    std::string keys;
    Bytes inserted;  // what stands after the first item afterwards
  };
  const Bytes page_header = {254, 1, 4};
  const Bytes record_section = {254, 1, 6};
  const Bytes report_footer = {254, 1, 9};
  const Case cases[] = {
      {"page header entry 3: code 16", page_header, {3}, {}, "<CtrlF7>", {254, 1, 16}},
      {"page header: key 5 chooses nothing", page_header, {5}, {}, "<CtrlF7>", {}},
      {"time field",
       page_header,
       {1, 2},
       {},
       "<CtrlF7>",
       {254, 11, 2, 5, 2, 0, 6, 'T', 'Z', '9', ':', '9', '9'}},
      {"system value 3",
       page_header,
       {1, 3},
       {},
       "<CtrlF7>",
       {254, 12, 2, 6, 3, 0, 7, 'G', 'Z', 'Z', 'Z', 'Z', 'Z', '9'}},
      {"system value 4",
       record_section,
       {7},
       {},
       "<CtrlF7>",
       {254, 12, 2, 6, 4, 0, 7, 'G', 'Z', 'Z', 'Z', 'Z', 'Z', '9'}},
      {"columns, width and third value left empty",
       record_section,
       {5, 3},
       {},
       "<CtrlF7>",
       {254, 4, 14, 3, 40, 0}},
      {"no columns when the count is 0", record_section, {5, 0}, {}, "<CtrlF7>", {}},
      {"page number",
       page_header,
       {1, 6, 300},
       {},
       "<CtrlF7>",
       {254, 3, 25, 0x2C, 0x01}},
      {"counter 3", page_header, {1, 9}, {}, "<CtrlF7>", {254, 2, 29, 3}},
      {"a record condition",
       record_section,
       {9, 1, 7},
       {},
       "<CtrlF7>",
       {254, 2, 19, 7}},
      {"the counter code 28", record_section, {9, 4}, {}, "<CtrlF7>", {254, 2, 28, 0}},
      {"an expression field: variable 12 with its picture",
       page_header,
       {1, 5, 12},
       {"ZZ9"},
       "<CtrlF7>",
       {254, 10, 2, 3, 0, 2, 0, 12, 3, 'Z', 'Z', '9'}},
      {"run-time input with two texts",
       {254, 1, 3},
       {6, 4},
       {"Name?", "x"},
       "<CtrlF7>",
       {254, 10, 21, 4, 5, 'N', 'a', 'm', 'e', '?', 1, 'x'}},
      {"a tab at column 12", record_section, {12}, {}, "<Tab>", {254, 3, 64, 11, 0}},
      {"no tab at column 0", record_section, {0}, {}, "<Tab>", {}},
      {"a linked report of panel 3, cursor on its opening code",
       report_footer,
       {5, 3},
       {},
       "<CtrlF7>Z",
       {254, 8, 63,  3, 2, 0,   0, 0, 7,   0, 254, 1,   3, 254, 1, 4, 254, 1, 5, 254,
        1,   6, 254, 1, 7, 254, 1, 8, 254, 1, 9,   254, 7, 10,  2, 3, 0,   0, 0, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodesRig rig;
    rig.host().answers.assign(c.answers.begin(), c.answers.end());
    rig.host().texts.assign(c.texts.begin(), c.texts.end());
    EditRequest r = rig.report_request(40, 20);
    r.report_panel = 2;
    const uint32_t text = rig.edit(rig.store(cat({c.before, {1, 'z', 0}})), r,
                                   "<Right>" + c.keys + "<F7>");
    Bytes expected = cat({c.before, c.inserted, {1, 'z', 0}});
    if (c.keys.back() == 'Z') {
      // Typed on the opening code: before it.
      expected = cat({c.before, {1, 'Z'}, c.inserted, {1, 'z', 0}});
    }
    EXPECT_EQ(rig.stored(text), expected);
  }
}

TEST(EditorCodes, FieldCodesFromTheFieldList) {
  const ChosenField amount{{3, 2}, 6, "ZZZ9.99", true};
  struct Case {
    const char* name;
    Bytes section;
    std::vector<int> answers;
    bool report_mode;
    Bytes inserted;
    std::vector<int> asked;
  };
  const Bytes field = {254, 14, 2, 6, 0, 2, 3, 2, 7, 'Z', 'Z', 'Z', '9', '.', '9', '9'};
  Bytes total = field;
  total[4] = 3;
  const Case cases[] = {
      {"in a record section: no total", {254, 1, 6}, {}, true, field, {0}},
      {"in a group footer the total kind is asked",
       {254, 1, 7},
       {3},
       true,
       total,
       {0, 156}},
      {"no total kind chosen: nothing", {254, 1, 7}, {}, true, {}, {0, 156}},
      {"outside a report body message 54 follows",
       {254, 1, 6},
       {},
       false,
       field,
       {0, 54}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodesRig rig;
    rig.host().fields = {amount};
    rig.host().answers.assign(c.answers.begin(), c.answers.end());
    EditRequest r = rig.report_request();
    r.modes.report_mode = c.report_mode;
    r.modes.report_layout_mode = true;
    const uint32_t text =
        rig.edit(rig.store(cat({c.section, {1, 'z', 0}})), r, "<Right><F4><F7>");
    EXPECT_EQ(rig.stored(text), cat({c.section, c.inserted, {1, 'z', 0}}));
    EXPECT_EQ(rig.host().asked, c.asked);
    // Each key of a report text is read in group 9; the code goes in
    // through group 3.
    EXPECT_EQ(rig.host().groups, (std::vector<int>{9, 9, 3, 9}));
  }
}

// Menu steps that name a field of the report's own panel: a field the
// list reached through links is refused there, and a linked report
// through a field needs the field to have a link.
TEST(EditorCodes, MenuStepsThatChooseAField) {
  const ChosenField group{{1, 4}, 2, "G99", true, 3};
  const ChosenField unlinked{{1, 5}, 2, "G99", true, 0};
  const ChosenField beyond{{1, 4, 2}, 10, "A10", false, 0};
  struct Case {
    const char* name;
    Bytes section;
    std::vector<int> answers;
    ChosenField field;
    Bytes inserted;
  };
  const Bytes report_header = {254, 1, 3};
  const Bytes record_section = {254, 1, 6};
  const Case cases[] = {
      {"a break field", report_header, {5}, group, {254, 3, 15, 4, 0}},
      {"no break on a field of another panel", report_header, {5}, beyond, {}},
      {"variable 7 into a field", record_section, {8, 7}, group, {254, 3, 18, 7, 4}},
      {"no assignment to a field of another panel", record_section, {8, 7}, beyond, {}},
      {"the record list of a field's link",
       record_section,
       {6, 2},
       group,
       {254, 8, 63, 3, 2, 4, 1, 0, 4, 0, 254, 1, 6, 254, 7, 10, 2, 3, 1, 0, 0, 4}},
      {"no linked report through a field without a link",
       record_section,
       {6, 1},
       unlinked,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodesRig rig;
    rig.host().answers.assign(c.answers.begin(), c.answers.end());
    rig.host().fields = {c.field};
    EditRequest r = rig.report_request(40, 20);
    r.report_panel = 2;
    const uint32_t text =
        rig.edit(rig.store(cat({c.section, {1, 'z', 0}})), r, "<Right><CtrlF7><F7>");
    EXPECT_EQ(rig.stored(text), cat({c.section, c.inserted, {1, 'z', 0}}));
  }
  CodesRig rig;
  rig.host().answers = {6, 1};
  rig.host().fields = {group};
  rig.edit(rig.store(cat({record_section, {1, 'z', 0}})), rig.report_request(40, 20),
           "<Right><CtrlF7><Esc>");
  EXPECT_EQ(rig.host().asked, (std::vector<int>{164, 190, 68}));
}

// A report text's status line names the section at the cursor and its
// column before every key; other texts leave row 0 to the clock.
TEST(EditorCodes, TheReportStatusLineFollowsTheCursor) {
  const Bytes two_sections = {2,   'a', 'b', 255, 254, 1, 6, 3,   'c',
                              'd', 'e', 255, 254, 1,   9, 1, 'f', 0};
  // The cursor stands after a section marker at the end of its line.
  const std::string gap(22, ' ');
  const struct {
    const char* name;
    Bytes text;
    const char* keys;
    std::string status;  // row 0, trailing blanks dropped
  } cases[] = {
      {"no marker: the report header", {2, 'a', 'b', 0}, "", "<161>" + gap + "1"},
      {"the column moves with the cursor",
       {2, 'a', 'b', 0},
       "<End>",
       "<161>" + gap + "3"},
      {"after the record section marker", two_sections, "<Down>", "<164>" + gap + "2"},
      {"in the record section", two_sections, "<Down><Right><Right><Right>",
       "<164>" + gap + "3"},
      {"after the report footer marker", two_sections, "<Down><Down><Down>",
       "<167>" + gap + "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CodesRig rig;
    EditRequest r = rig.report_request(40, 10);
    r.modes.report_layout_mode = true;
    rig.edit(rig.store(c.text), r, std::string(c.keys) + "<Esc>");
    std::string status = rig.screen().row_text(0);
    status.erase(status.find_last_not_of(' ') + 1);
    EXPECT_EQ(status, c.status);
  }
  CodesRig rig;
  rig.edit(rig.store({2, 'a', 'b', 0}), rig.report_request(40, 10), "<End><Esc>");
  EXPECT_EQ(rig.screen().row_text(0), std::string(80, ' ')) << "not a report layout";
}

// The fields menu's calculated value asks for the variable, places the
// code of that variable with no source and ends the editor with a save,
// so that the caller can have the calculation written.
TEST(EditorCodes, ACalculatedValueEndsTheEditorForItsCalculation) {
  CodesRig rig;
  rig.host().answers = {1, 4, 9};  // fields, calculated value, variable 9
  const EditResult e = rig.run(rig.report_request(), "<Right><CtrlF7>z");
  EXPECT_TRUE(e.saved());
  EXPECT_EQ(e.result, 1);
  EXPECT_EQ(rig.editor().calculation_variable(), 9);
  EXPECT_EQ(rig.host().keys_left(), 1u) << "the editor ended at once";
  EXPECT_EQ(rig.stored(e.new_text), (Bytes{254, 4, 20, 9, 0, 0, 0}));
  EXPECT_EQ(rig.host().asked, (std::vector<int>{158, 176, 155}));

  // Variable 0 places nothing and the editor goes on.
  CodesRig again;
  again.host().answers = {1, 4, 0};
  const EditResult none = again.run(again.report_request(), "<CtrlF7><F7>");
  EXPECT_EQ(none.result, 20) << "left with F7, unchanged";
  EXPECT_EQ(again.editor().calculation_variable(), 0);
}

TEST(EditorCodes, BoldSwitchedMidLineCarriesWhatIsTypedNext) {
  CodesRig rig;
  const EditRequest r = rig.report_request();
  const uint32_t text =
      rig.edit(rig.store_text("abcd"), r, "<Right><Right><F6>XY<F6>Z<F7>");
  EXPECT_EQ(symbols(rig.stored(text)), "ab{b+}XY{b-}Zcd");
  EXPECT_EQ(rig.window(r)[0], "abXYZcd");
  const uint8_t bold = r.text_colours[1];
  for (int c = 0; c < 7; ++c) {
    EXPECT_EQ(rig.screen().cell(r.row, r.column + c).attr,
              c == 2 || c == 3 ? bold : r.normal_attribute)
        << c;
  }
}

TEST(EditorCodes, AttributesOverABlock) {
  struct Case {
    const char* name;
    Bytes text;
    const char* keys;
    const char* after;
  };
  const Case cases[] = {
      {"underline across a line break",
       {2, 'a', 'b', 255, 2, 'c', 'd', 0},
       "<Right><AltF4><Down><F8>",
       "a{u+}b\nc{u-}d"},
      {"bold codes inside the block make way for one pair",
       cat({{2, 'a', 'b'}, kBoldOn, {1, 'c'}, kBoldOff, {2, 'd', 'e', 0}}),
       "<Right><AltF4><Right><Right><Right><F6>", "a{b+}bcd{b-}e"},
      {"bold already on before the block: only a closing code",
       cat({kBoldOn, {3, 'a', 'b', 'c'}, kBoldOff, {1, 'd', 0}}),
       "<Right><AltF4><Right><Right><Right><F6>", "{b+}abcd{b-}"},
      {"the attribute menu chooses underline",
       {3, 'a', 'b', 'c', 0},
       "<AltF4><Right><ShiftF6>",
       "{u+}a{u-}bc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodesRig rig;
    rig.host().answers = {2};  // the attribute menu's answer
    const EditRequest r = rig.report_request();
    const uint32_t text = rig.edit(rig.store(c.text), r, std::string(c.keys) + "<F7>");
    EXPECT_EQ(symbols(rig.stored(text)), c.after);
  }
}

TEST(EditorCodes, UnderlineAcrossALineBreakIsShown) {
  CodesRig rig;
  const EditRequest r = rig.report_request();
  rig.edit(rig.store({2, 'a', 'b', 255, 2, 'c', 'd', 0}), r,
           "<Right><AltF4><Down><F8><Esc>");
  const uint8_t underline = r.text_colours[2];
  EXPECT_EQ(rig.screen().cell(r.row, r.column + 1).attr, underline);
  EXPECT_EQ(rig.screen().cell(r.row + 1, r.column).attr, underline);
  EXPECT_EQ(rig.screen().cell(r.row + 1, r.column + 1).attr, r.normal_attribute);
  EXPECT_EQ(rig.screen().cell(r.row, r.column).attr, r.normal_attribute);
}

TEST(EditorCodes, ABlockWithCodesIsCopiedPastedCutAndDeleted) {
  CodesRig rig;
  EditRequest r = rig.report_request();
  r.modes.report_layout_mode = true;  // where report field codes may be pasted
  uint32_t text =
      rig.store(cat({{2, 'a', 'b'}, kDateField, {2, 'c', 'd', 255, 2, 'e', 'f', 0}}));

  // From after "a" to after "e": b, the field, cd, the break, e.
  rig.edit(text, r, "<Right><AltF4><Down><F10><Esc>");
  EXPECT_EQ(rig.editor().held_block(),
            cat({{1, 'b'}, kDateField, {2, 'c', 'd', 255, 1, 'e'}}));
  EXPECT_EQ(rig.editor().held_block_kind(), LongTextEditor::kReportFieldCodeBlock);

  text = rig.edit(text, r, "<Down><End><CtrlF4><F7>");
  EXPECT_EQ(symbols(rig.stored(text)), "ab{2}cd\nefb{2}cd\ne");

  // "ab" and the field (8 columns) cut from the first line.
  std::string right;
  for (int i = 0; i < 10; ++i) right += "<Right>";
  text = rig.edit(text, r, "<AltF4>" + right + "<CtrlF4><F7>");
  EXPECT_EQ(symbols(rig.stored(text)), "cd\nefb{2}cd\ne");
  EXPECT_EQ(rig.editor().held_block(), cat({{2, 'a', 'b'}, kDateField}));

  text = rig.edit(text, r, "<CtrlF4><F7>");
  EXPECT_EQ(symbols(rig.stored(text)), "ab{2}cd\nefb{2}cd\ne");

  // The second line deleted with its break, after the question is answered.
  rig.host().answers = {0, 1};
  text = rig.edit(text, r, "<Down><AltF4><Down><Del><Del><F7>");
  EXPECT_EQ(symbols(rig.stored(text)), "ab{2}cd\ne");
  EXPECT_EQ(rig.host().asked, (std::vector<int>{344, 344}));
}

// The designer's functions work on the running edit through the text
// the host is given: a marker put at the cursor, the markers a cut would
// take, the block a cut leaves held.
TEST(EditorCodes, HostFunctionsReachTheTextAtTheCursor) {
  CodesRig rig;
  EditRequest designer = rig.request(0, 40, 6);
  designer.modes.designer_mode = true;
  const Bytes marker = {2, 3, 0, 7};
  std::vector<Bytes> on_cursor;
  std::vector<std::vector<Bytes>> to_remove;
  Bytes held;
  bool removal_allowed = false;
  rig.host().on_call = [&](int function, int group) {
    EditorText& t = *rig.host().text;
    if (group == 10 && function == 3) return t.insert_code_at_cursor(marker);
    if (group == 4 && function == 7) on_cursor.push_back(t.code_at_cursor());
    if (group == 10 && function == 9) {
      to_remove.push_back(t.codes_to_remove());
      return removal_allowed;
    }
    if (group == 10 && function == 7) held = t.held_items();
    return true;
  };
  const uint32_t text = rig.store_text("abcd\nxy");
  // F4 after "ab": the marker goes between the characters and the cursor
  // stands on it (F5 asks what is there); Ctrl+End would take it, and
  // is refused.
  uint32_t after = rig.edit(text, designer, "<Right><Right><F4><F5><CtrlEnd><F7>");
  EXPECT_EQ(symbols(rig.stored(after)), "ab{2}cd\nxy");
  ASSERT_EQ(on_cursor.size(), 1u);
  EXPECT_EQ(on_cursor[0], marker);
  ASSERT_EQ(to_remove.size(), 1u);
  EXPECT_EQ(to_remove[0], std::vector<Bytes>{marker});
  EXPECT_EQ(rig.host().text, nullptr) << "detached when the edit ends";

  // A marked block over "b" and the marker (three columns), cut: asked
  // first, recorded after.
  removal_allowed = true;
  rig.host().calls.clear();
  to_remove.clear();
  after = rig.edit(after, designer,
                   "<Right><AltF4><Right><Right><Right><Right><CtrlF4><F7>");
  EXPECT_EQ(symbols(rig.stored(after)), "acd\nxy");
  ASSERT_EQ(to_remove.size(), 1u);
  EXPECT_EQ(to_remove[0], std::vector<Bytes>{marker});
  EXPECT_EQ(symbols(held), "b{2}");
  EXPECT_EQ(rig.host().calls,
            (std::vector<std::pair<int, int>>{{8, 10}, {9, 10}, {7, 10}}));

  // On a view-only text nothing is put in.
  designer.editable = false;
  after = rig.edit(after, designer, "<F4><Esc>");
  EXPECT_EQ(symbols(rig.stored(after)), "acd\nxy");
}

TEST(EditorCodes, BlockRefusals) {
  CodesRig rig;
  // A block holding a field marker, taken in a panel's screen text...
  EditRequest designer = rig.request(0, 40, 6);
  designer.modes.designer_mode = true;
  const uint32_t panel_text = rig.store(cat({{1, 'a'}, kDateField, {1, 'b', 0}}));
  rig.edit(panel_text, designer, "<AltF4><End><F10><Esc>");
  EXPECT_EQ(rig.editor().held_block_kind(), LongTextEditor::kFieldMarkerBlock);
  // ...is not pasted into a report body,
  EditRequest body = rig.report_request();
  body.modes.report_layout_mode = true;
  const uint32_t report_text = rig.store_text("xy");
  EXPECT_EQ(rig.edit(report_text, body, "<CtrlF4><F7>"), report_text);
  // nor cut in the designer when the designer's check refuses.
  EXPECT_EQ(
      symbols(rig.stored(rig.edit(panel_text, designer, "<AltF4><End><CtrlF4><F7>"))),
      "a{2}b");
  EXPECT_EQ(rig.host().calls, (std::vector<std::pair<int, int>>{{8, 10}, {9, 10}}));

  // Characters are ignored while a block is marked.
  const uint32_t plain = rig.store_text("hello");
  EXPECT_EQ(symbols(rig.stored(rig.edit(plain, body, "<Right><AltF4>xyz<AltF4>Q<F7>"))),
            "hQello");
}

// In the designer a cut or a deletion joins what is left of the block's
// first and last lines, which must still fit the 40-column window; a copy
// joins nothing.
TEST(EditorCodes, ADesignerCutMayNotJoinLinesWiderThanTheWindow) {
  const struct {
    int before;  // columns left before the block on its first line
    int after;   // columns left after it on its last line
    std::string keys;
    bool refused;
  } cases[] = {
      {25, 20, "<CtrlF4>", true},
      {25, 20, "<Del>", true},
      {20, 20, "<CtrlF4>", false},  // exactly the window's width
      {25, 20, "<F10>", false},
  };
  for (const auto& c : cases) {
    CodesRig rig;
    EditRequest designer = rig.request(0, 40, 6);
    designer.modes.designer_mode = true;
    rig.host().on_call = [](int, int) { return true; };
    rig.host().answers = {1};  // yes to deleting the block
    const std::string first(c.before, 'a'), last(c.after, 'b');
    const std::string text = first + "X\nY" + last;
    // The block from X to Y, over the line break.
    const uint32_t after =
        rig.edit(rig.store_text(text), designer,
                 "<Down><Right><AltF4><Up><End><Left>" + c.keys + "<F7>");
    const bool asked_224 =
        std::count(rig.host().asked.begin(), rig.host().asked.end(), 224);
    EXPECT_EQ(asked_224, c.refused) << c.keys << " " << c.before;
    const bool copy = c.keys == "<F10>";
    EXPECT_EQ(symbols(rig.stored(after)), c.refused || copy ? text : first + last)
        << c.keys << " " << c.before;
    if (c.refused) {
      // Refused before the designer gave up the fields of an earlier cut.
      EXPECT_EQ(rig.host().calls, (std::vector<std::pair<int, int>>{})) << c.keys;
    }
  }
}

TEST(EditorCodes, DeletingCodesThatEndTheirLine) {
  struct Case {
    const char* name;
    Bytes text;
    std::vector<int> answers;
    const char* after;
  };
  const Bytes linked = {254, 8, 63,  3,   2, 0,  1, 0, 4, 0, 254, 1,
                        6,   1, 'x', 254, 7, 10, 2, 3, 1, 0, 0,   4};
  const Case cases[] = {
      {"a section marker stays", {254, 1, 4, 1, 'z', 0}, {}, "{4}z"},
      {"a page break goes", {254, 1, 11, 1, 'z', 0}, {}, "z"},
      {"a linked report stays when the question is answered no",
       cat({linked, {1, 'z', 0}}),
       {0},
       "{63}{6}x{10}z"},
      {"a linked report goes with its markers, its text stays",
       cat({linked, {1, 'z', 0}}),
       {1},
       "xz"},
      {"a calculated value stays when the question is answered no",
       {254, 8, 20, 3, 9, 0, 0, 4, 0, 0, 1, 'z', 0},
       {0},
       "{20}z"},
      {"a calculated value goes after a yes",
       {254, 8, 20, 3, 9, 0, 0, 4, 0, 0, 1, 'z', 0},
       {1},
       "z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodesRig rig;
    rig.host().answers.assign(c.answers.begin(), c.answers.end());
    const uint32_t text =
        rig.edit(rig.store(c.text), rig.report_request(), "<Del><F7>");
    EXPECT_EQ(symbols(rig.stored(text)), c.after);
  }
}

// Ctrl+End deletes to the line end; an attribute code in the deleted
// part goes with its partner wherever that stands, so no switch is left
// without its pair. Codes of other lines stay.
TEST(EditorCodes, DeletingToTheLineEndTakesAttributePairsAlong) {
  struct Case {
    const char* name;
    Bytes text;
    const char* keys;  // to the place where Ctrl+End is pressed
    const char* after;
  };
  const Case cases[] = {
      {"the opening code before the cursor goes with the closing one",
       cat({{2, 'a', 'b'},
            kBoldOn,
            {2, 'c', 'd'},
            kBoldOff,
            {2, 'e', 'f', 255, 1, 'g', 0}}),
       "<Right><Right><Right>", "abc\ng"},
      {"a whole pair after the cursor",
       cat({{2, 'a', 'b'},
            kBoldOn,
            {2, 'c', 'd'},
            kBoldOff,
            {2, 'e', 'f', 255, 1, 'g', 0}}),
       "<Right>", "a\ng"},
      {"the partner on the line before",
       cat({{1, 'a'},
            kBoldOn,
            {2, 'b', 'c', 255, 2, 'd', 'e'},
            kBoldOff,
            {1, 'f', 255, 1, 'g', 0}}),
       "<Down><Right>", "abc\nd\ng"},
      {"a pair on the next line stays",
       cat({{2, 'a', 'b', 255}, kBoldOn, {1, 'c'}, kBoldOff, {0}}), "<Right>",
       "a\n{b+}c{b-}"},
      {"a pair wholly before the cursor stays",
       cat({kBoldOn, {1, 'a'}, kBoldOff, {2, 'b', 'c', 0}}), "<Right><Right>",
       "{b+}a{b-}b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodesRig rig;
    const EditRequest r = rig.report_request();
    const uint32_t text =
        rig.edit(rig.store(c.text), r, std::string(c.keys) + "<CEnd><F7>");
    EXPECT_EQ(symbols(rig.stored(text)), c.after);
  }
  // The line before is no longer drawn bold, and the cursor stays put.
  CodesRig rig;
  const EditRequest r = rig.report_request();
  rig.edit(
      rig.store(cat(
          {{1, 'a'}, kBoldOn, {2, 'b', 'c', 255, 2, 'd', 'e'}, kBoldOff, {1, 'f', 0}})),
      r, "<Down><Right><CEnd>X<Esc>");
  EXPECT_EQ(rig.window(r)[1], "dX");
  EXPECT_EQ(rig.screen().cell(r.row, r.column + 1).attr, r.normal_attribute);
  // Nothing is deleted while a block is marked.
  const uint32_t kept =
      rig.edit(rig.store_text("abc"), r, "<Right><AltF4><Right><CEnd><AltF4><F7>");
  EXPECT_EQ(symbols(rig.stored(kept)), "abc");
}

TEST(EditorCodes, ALongTextFieldKeepsItsAttributesAndAddsUnderline) {
  // A field's text with a bold word: typing elsewhere keeps the bold
  // codes, F8 underlines what is typed next, and the window shows both
  // in the display colours (the field's own colour stands for none).
  CodesRig rig;
  EditRequest r = rig.request(0, 20, 3);
  r.modes.field_context = true;
  r.normal_attribute = 0x70;
  r.text = rig.store(cat({kBoldOn, {3, 'b', 'i', 'g'}, kBoldOff, {2, ' ', 'x', 0}}));
  const EditResult e = rig.run(r, "<End><F8>yz<F7>");
  ASSERT_TRUE(e.saved());
  EXPECT_EQ(symbols(rig.stored(e.new_text)), "{b+}big{b-} x{u+}yz{u-}");
  const uint8_t expected[] = {0x0F, 0x0F, 0x0F, 0x70, 0x70, 0x01, 0x01};
  for (int c = 0; c < 7; ++c)
    EXPECT_EQ(rig.screen().cell(r.row, r.column + c).attr, expected[c]) << c;
  EXPECT_EQ(rig.window(r)[0], "big xyz");
}

// Random keys among the code, attribute and block keys, with random
// answers to the menus and prompts: the buffer stays sound and what the
// editor hands back loads again.
TEST(EditorCodes, RandomCodeAndBlockKeysKeepTheTextSound) {
  const std::vector<EditorKey> pool = editor_keys(
      "ab c<Bs><Del><Enter><Left><Right><Up><Down><End><PgUp><PgDn><F6><F8><AltF4>"
      "<CtrlF4><F10><Tab><CtrlF7><ShiftF6><F4>");
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    CodesRig rig(8);
    EditRequest r = rig.report_request(8 + seed % 30, 2 + seed % 6);
    r.no_wrap = seed % 2 == 0;
    r.modes.report_layout_mode = seed % 3 != 0;
    r.text = rig.store({254, 1, 4, 3, 'a', 'b', 'c', 255, 254, 1, 6, 1, 'x', 0});
    // F10 without a block leaves the editor: it starts again on what it
    // handed back, with the block it holds.
    int runs = 0;
    rig.editor().begin(r);
    for (int i = 0; i < 2000; ++i) {
      while (rig.host().answers.size() < 4) {
        rig.host().answers.push_back(static_cast<int>(rng() % 14));
      }
      if (rig.host().texts.empty()) rig.host().texts.push_back("Z9");
      if (rig.host().fields.empty()) {
        rig.host().fields.push_back({{1, 2}, 3, "ZZ9", rng() % 2 == 0});
      }
      const size_t k = rng() % pool.size();
      rig.editor().take_key(pool[k]);
      if (i % 50 == 0 || rig.editor().done()) {
        ASSERT_EQ(rig.buffer().check_pages(), "") << "key " << i;
        ASSERT_EQ(rig.buffer().contents_backwards(), rig.buffer().contents())
            << "key " << i;
      }
      if (rig.editor().done()) {
        const EditResult e = rig.editor().finish();
        if (e.saved()) r.text = e.new_text;
        ++runs;
        rig.editor().begin(r);
      }
    }
    rig.editor().take_key(editor_keys("<F7>")[0]);
    const EditResult result = rig.editor().finish();
    EXPECT_GT(runs, 3);
    if (result.new_text != 0) {
      std::string pages;
      EXPECT_EQ(rig.repacked(result.new_text, pages), rig.stored(result.new_text));
      EXPECT_EQ(pages, "");
    }
  }
}

}  // namespace
}  // namespace zq
