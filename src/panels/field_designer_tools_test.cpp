/*
 * Checks the limits of typed window places on both sides of each edge, and that packed places come
 * back unchanged. The parsing and packing functions are called directly, so no screen or keyboard
 * is needed.
 */
#include "panels/field_designer_tools.h"

#include <gtest/gtest.h>

namespace zq {
namespace {

// The widest window accepted spans columns 1 to 78, with its frame in columns 0 and 79. The later
// cases cover a zero width, a wrong count of numbers, a letter and an empty line.
TEST(FieldDesignerToolsTest, APanelWindowKeepsItsFrameOnTheScreen) {
  struct Case {
    const char* typed;
    std::optional<PanelWindowPlace> place;
  };
  const std::vector<Case> cases = {
      {"1 1 78 23", PanelWindowPlace{1, 1, 78, 23}},  // the frame on rows 0 and 24
      {"1,2, 70 8", PanelWindowPlace{1, 2, 70, 8}},
      {"1 1 79 23", std::nullopt},  // the right frame off the screen
      {"1 1 78 24", std::nullopt},
      {"0 1 10 5", std::nullopt},  // no room for the left frame
      {"2 2 0 5", std::nullopt},
      {"2 2 10", std::nullopt},
      {"2 2 10 5 1", std::nullopt},
      {"2 x 10 5", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_panel_place(c.typed), c.place) << c.typed;
  }
}

// 10 + 60 reaches the panel's width of 70 exactly and passes, while 61 goes one over. Row 7 is the
// last of 8.
TEST(FieldDesignerToolsTest, AListWindowStaysInsideItsPanel) {
  struct Case {
    const char* typed;
    std::optional<ListWindowPlace> place;
  };
  // A panel window 70 by 8.
  const std::vector<Case> cases = {
      {"0 0 70", ListWindowPlace{0, 0, 70}},
      {"10 7 60", ListWindowPlace{10, 7, 60}},
      {"10 7 61", std::nullopt},
      {"0 8 10", std::nullopt},
      {"0 0 0", std::nullopt},
      {"-1 0 5", std::nullopt},
      {"1 2", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_list_place(c.typed, 70, 8), c.place) << c.typed;
  }
}

TEST(FieldDesignerToolsTest, PlacesTravelPackedThroughTheGroupCalls) {
  const PanelWindowPlace panel{78, 23, 77, 22};
  EXPECT_EQ(unpack_panel_place(pack_place(panel)), panel);
  const ListWindowPlace list{0, 7, 70};
  EXPECT_EQ(unpack_list_place(pack_place(list)), list);
  EXPECT_EQ(unpack_list_place(0), std::nullopt);
}

}  // namespace
}  // namespace zq
