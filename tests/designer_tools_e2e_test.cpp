// The designers' tools through the real program: the panel's window
// moved and sized from the panel options, and a linked field's list
// window placed from the link dialog, whose summary line shows the link.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/program_runner.h"
#include "tests/test_database.h"

namespace zq {
namespace {

using testing::ProgramRun;
using testing::TestDatabase;

// No records: the window may change. Field 2 ends at column 35.
constexpr char kEmptyItems[] = R"(panel 1 ITEM.DAT "Items"
window 1 2 70 8
text
Code {1}  Name {2}
end
field 1 G9999
field 2 A20
index 1 keys 1
)";

constexpr char kHeldItems[] = R"(panel 1 ITEM.DAT "Items"
window 1 2 70 8
text
Code {1}
end
field 1 G9999
index 1 keys 1
record 1 "7"
)";

// Alt+F8 on the record screen opens the designer, Alt+F8 there the
// panel options; choice 1 the panel's window.
std::string window_choice(const std::string& typed) {
  return "M-F8\nM-F8\n1\n<dump>\n" + typed + "\nEnter\n<dump>\n";
}
const std::string kLeave = "0\nF7\nF7\nF7\nF7\n";

TEST(DesignerToolsPanelWindow, ChoiceOneMovesAndSizesTheWindowUnlessAFieldFallsOut) {
  struct Case {
    const char* typed;
    const char* window_after;
    const char* shown_after;  // on the second snapshot
    const char* then;         // the key after it
  };
  const std::vector<Case> cases = {
      {"5 3 60 10", "window 5 3 60 10\n", "Panel options", "Enter"},
      // Narrower than field 2 reaches: refused, nothing changed.
      {"1 2 30 8", "window 1 2 70 8\n", "does not fit", "Enter"},
      // The frame would leave the screen: asked again, Esc gives up.
      {"10 2 70 8", "window 1 2 70 8\n", "Panel window", "Esc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TestDatabase db(kEmptyItems);
    ASSERT_TRUE(db.created()) << db.error();
    ProgramRun r = db.work(window_choice(c.typed) + c.then + "\n" + kLeave);
    ASSERT_GE(r.screens.size(), 2u) << r.standard_error;
    EXPECT_TRUE(r.shows(0, "Panel window")) << "the prompt";
    EXPECT_TRUE(r.shows(0, "1 2 70 8")) << "the window it has, to change";
    std::string shown;
    for (size_t row = 0; row < 25; ++row) shown += r.row(1, row) + "\n";
    EXPECT_TRUE(r.shows(1, c.shown_after)) << shown;
    const std::string schema = db.schema();
    EXPECT_NE(schema.find(c.window_after), std::string::npos) << schema;
    EXPECT_EQ(db.problems(), std::vector<std::string>{});
  }
}

TEST(DesignerToolsPanelWindow, APanelHoldingRecordsKeepsItsWindow) {
  TestDatabase db(kHeldItems);
  ASSERT_TRUE(db.created()) << db.error();
  ProgramRun r = db.work("M-F8\nM-F8\n1\n<dump>\nEnter\n" + kLeave);
  ASSERT_GE(r.screens.size(), 1u) << r.standard_error;
  EXPECT_TRUE(r.shows(0, "holds records"));
  EXPECT_NE(db.schema().find("window 1 2 70 8\n"), std::string::npos) << db.schema();
}

constexpr char kLinkedOrders[] = R"(panel 1 CUST.DAT "Customers"
window 1 2 70 8
text
Code {1}
end
field 1 G9999
index 1 keys 1
record 1 "7"

panel 2 ORD.DAT "Orders"
window 1 2 70 8
text
Cust {1}
end
field 1 G9999
index 1 keys 1
link 1 panel 1 index 1 keys 1
record 1 "7"
)";

// In the orders' designer, F5 on the Cust marker.
const std::string kLinkDialog = "M-F8\nRight\nRight\nRight\nRight\nRight\nF5\n<dump>\n";

TEST(DesignerToolsListWindow, DigitTwoPlacesTheListWindowAndFourTakesItAway) {
  TestDatabase db(kLinkedOrders);
  ASSERT_TRUE(db.created()) << db.error();
  // A place wider than the panel is asked again; then one that fits.
  ProgramRun r =
      db.work(kLinkDialog + "2\n<dump>\n2 3 80\nEnter\n<dump>\n2 3 30\nEnter\n" +
                  "<dump>\n0\nF7\nF7\nF7\nF7\n",
              1);
  ASSERT_GE(r.screens.size(), 4u) << r.standard_error;
  EXPECT_TRUE(r.shows(0, "Panel 1, start field 0 Index 1, key fields 1"))
      << r.row(0, 20);
  EXPECT_TRUE(r.shows(1, "List window")) << "the place asked";
  EXPECT_TRUE(r.shows(1, "0 1 70")) << "offered under the field, the panel's width";
  EXPECT_TRUE(r.shows(2, "List window")) << "asked again";
  EXPECT_TRUE(r.shows(3, "Linked field")) << "back in the dialog";
  std::string schema = db.schema();
  EXPECT_NE(schema.find("link 1 panel 1 index 1 keys 1 window 0 2 3 30"),
            std::string::npos)
      << schema;
  EXPECT_EQ(db.problems(), std::vector<std::string>{});

  r = db.work(kLinkDialog + "4\n0\nF7\nF7\nF7\nF7\n", 1);
  ASSERT_GE(r.screens.size(), 1u) << r.standard_error;
  schema = db.schema();
  EXPECT_NE(schema.find("link 1 panel 1 index 1 keys 1\n"), std::string::npos)
      << schema;
  EXPECT_EQ(db.problems(), std::vector<std::string>{});
}

TEST(DesignerToolsInformationPage, F6OnAMarkerShowsTheFieldAsItIsBeingDesigned) {
  TestDatabase db(kLinkedOrders);
  ASSERT_TRUE(db.created()) << db.error();
  // Hidden first in the link dialog: the page shows the designed
  // definition, not the stored one.
  ProgramRun r = db.work(
      "M-"
      "F8\nRight\nRight\nRight\nRight\nRight\nF5\n5\n0\nRight\nRight\nRight\nRight\nRig"
      "ht\nF6\n<dump>\nEnter\n<dump>\n"
      "F7\nF7\nF7\nF7\n",
      1);
  ASSERT_GE(r.screens.size(), 2u) << r.standard_error;
  std::string page;
  for (size_t row = 0; row < 25; ++row) page += r.row(0, row) + "\n";
  for (const char* shown : {"Field information", "Field, kind", "1, linked", "G9999",
                            "5 0, 4 x 1", "4-byte number, byte 3 4, at ", "hidden",
                            "Panel 1, start field 0 Index 1, key fields 1"}) {
    EXPECT_TRUE(r.shows(0, shown)) << shown << "\n" << page;
  }
  EXPECT_FALSE(r.shows(1, "Field information")) << "a key closes the page";
  EXPECT_NE(db.schema().find("hidden"), std::string::npos) << db.schema();
  EXPECT_EQ(db.problems(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zq
