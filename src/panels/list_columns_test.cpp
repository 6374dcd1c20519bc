/*
 * Checks how list lines are fitted to a window and how the index and fields of a list are chosen.
 * The first test feeds hand-made column widths to shrink_cap, then passes a cap to list_line to
 * check the text itself. The others build a small panel with overlapping indexes and ask
 * choose_list_layout for a field, with and without a restriction.
 */
#include "panels/list_columns.h"

#include <gtest/gtest.h>

#include "records/definition_editor.h"

namespace zq {
namespace {

// Fields are numbered from 1 in the order given, so a test can tell from the field number which
// column it is filling.
std::vector<ListColumn> columns(std::initializer_list<std::pair<int, bool>> widths) {
  std::vector<ListColumn> out;
  uint8_t field = 1;
  for (auto [width, shrinkable] : widths) out.push_back({field++, width, shrinkable});
  return out;
}

TEST(ShrinkCap, TextColumnsAreCappedSoThatTheLineFits) {
  struct Case {
    const char* what;
    std::vector<ListColumn> columns;
    int window;
    int cap;
  };
  const Case cases[] = {
      {"three texts of 40 in 77 columns", columns({{40, true}, {40, true}, {40, true}}), 77, 25},
      {"fits already", columns({{30, true}, {30, true}}), 77, 0},
      {"exactly the window - 1", columns({{37, true}, {37, true}}), 77, 0},
      {"numbers keep their width", columns({{40, true}, {20, false}, {40, true}}), 77, 28},
      {"nothing to shrink", columns({{50, false}, {50, false}}), 77, 0},
      {"link markers take no room", columns({{0, false}, {60, true}, {0, false}}), 40, 41},
  };
  for (const Case& c : cases) EXPECT_EQ(shrink_cap(c.columns, c.window), c.cap) << c.what;

  // The capped line: 25 + 1 + 25 + 1 + 25 characters.
  const auto cols = columns({{40, true}, {40, true}, {40, true}});
  // Each value is 40 letters long, field 1 giving a, field 2 b and field 3 c, so the cut to 25
  // must come from the cap.
  const std::string line = list_line(cols, 25, 77, [](uint8_t f) { return std::string(40, 'a' + f - 1); });
  EXPECT_EQ(line, std::string(25, 'a') + " " + std::string(25, 'b') + " " + std::string(25, 'c'));
  // Uncut, the line would be 40 + 1 + 40 + 1 + 40 = 122 characters; 77 leaves the first text, a
  // blank and 36 characters of the second.
  EXPECT_EQ(list_line(cols, 0, 77, [](uint8_t) { return std::string(40, 'x'); }).size(), 77u)
      << "uncapped, the line is cut at the window's edge";
}

class LayoutTest : public ::testing::Test {
 protected:
  LayoutTest() {
    for (int row = 0; row < 4; ++row) add_field_from_picture(panel_, "A10", 0, row, false, national_);
    add_index(panel_, {1});     // 1
    add_index(panel_, {2, 3});  // 2
    add_index(panel_, {4, 2});  // 3
  }
  std::optional<ListLayout> layout(int field, ListRestriction r = {}) {
    return choose_list_layout(panel_, *panel_.field(field), r);
  }
  NationalSettings national_;
  PanelDefinition panel_ = PanelDefinition::new_panel(1, 0);
};

TEST_F(LayoutTest, TheIndexHoldingTheFieldFromItOn) {
  EXPECT_EQ(layout(1)->index, 1);
  EXPECT_EQ(layout(3)->index, 2);
  // Index 2 holds fields 2 and 3; the list starts at the field asked for, so field 2 before it is
  // left out.
  EXPECT_EQ(layout(3)->fields, (std::vector<uint8_t>{3}));
  EXPECT_EQ(layout(2)->index, 2) << "the first index in list order";
  EXPECT_EQ(layout(2)->fields, (std::vector<uint8_t>{2, 3}));
  // Restricted by index 3's first key field, field 2 is found behind it.
  const ListRestriction r{3, 1};
  EXPECT_EQ(layout(2, r)->index, 3);
  EXPECT_EQ(layout(2, r)->fields, (std::vector<uint8_t>{2}));
  EXPECT_FALSE(layout(1, r)) << "no index begins with field 4 and holds field 1";
  EXPECT_FALSE(layout(4, r)) << "field 4 is fixed by the restriction";
}

TEST_F(LayoutTest, AColumnListAndItsIndex) {
  panel_.set_property(1, kSearchTextProperty, encode_column_list({2, {3, 4, 1}}));
  EXPECT_EQ(layout(1)->index, 2);
  EXPECT_EQ(layout(1)->fields, (std::vector<uint8_t>{3, 4, 1}));
  // Index 2 does not begin like the restricting index 3: index 3 is used.
  EXPECT_EQ(layout(1, {3, 1})->index, 3);
  // Only the index gives way to the restriction. The listed fields stay as they are, though index
  // 3 holds neither field 3 nor field 1.
  EXPECT_EQ(layout(1, {3, 1})->fields, (std::vector<uint8_t>{3, 4, 1}));
}

}  // namespace
}  // namespace zq
