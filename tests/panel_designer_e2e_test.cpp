// The panel designer through the real program: a database made in an
// empty directory, its first panel designed on screen, records typed,
// the panel designed again with the records kept, and a second station
// kept out of the design while one designs.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/program_runner.h"
#include "tests/test_database.h"

namespace zq {
namespace {

using testing::ProgramRun;
using testing::TestDatabase;

// A field made at the cursor: F4, its picture, then past its marker.
std::string new_field(const std::string& picture) {
  return "F4\n" + picture + "\nEnter\nEnd\n";
}

// The three-field panel typed into the designer of a new panel.
const std::string kFirstDesign = "'Name \n" + new_field("A12") + "Enter\n'City \n" +
                                 new_field("A10") + "Enter\n'Qty  \n" +
                                 new_field("G999");

// A database made in the empty directory, its first panel named and
// chosen: the designer of a new panel opens.
const std::string kNewDatabase = "1\nDB\nEnter\nCUST.DAT\nEnter\nEnter\n";
// The database opened and its panel chosen. (The snapshot waits until
// the panel list is shown: keys typed ahead of it are not kept.)
const std::string kOpenPanel = "Enter\n<dump>\nEnter\n";

class PanelDesignerE2e : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db_.created()) << db_.error(); }

  ProgramRun run(const std::string& keys) {
    return testing::run_program(testing::built_program("zq26yu"), {"/D=" + db_.path()},
                                keys, db_.path());
  }
  // The database made and its first panel designed and filled.
  void make_first_panel() {
    ProgramRun r =
        run(kNewDatabase + kFirstDesign +
            "\n<dump>\nF7\n<dump>\nSmith\nTab\nLeeds\nTab\n42\nF7\nF7\nF7\nF7\n");
    ASSERT_GE(r.screens.size(), 2u) << r.standard_error;
    first_ = r;
  }

  // An empty directory: the program makes the database.
  TestDatabase db_{std::map<std::string, std::vector<uint8_t>>{}};
  ProgramRun first_;
};

TEST_F(PanelDesignerE2e, ANewPanelIsDesignedFilledAndDesignedAgainKeepingItsRecords) {
  make_first_panel();
  if (HasFatalFailure()) return;
  // The designer: the text as typed, each field a row of marker cells.
  const ProgramRun& r = first_;
  EXPECT_EQ(r.cells(0, 9, 1, 17), "Name ············");
  EXPECT_EQ(r.cells(0, 10, 1, 15), "City ··········");
  EXPECT_EQ(r.cells(0, 11, 1, 8), "Qty  ···");
  // Left: the record screen of the panel just laid out.
  EXPECT_TRUE(r.shows(1, "Viewing.")) << r.row(1, 0);
  ASSERT_EQ(db_.records(), std::vector<std::string>{"1\tSmith\tLeeds\t042"});
  EXPECT_EQ(db_.problems(), std::vector<std::string>{});
  const std::string schema = db_.schema();
  EXPECT_NE(schema.find("field 1 A12"), std::string::npos) << schema;
  EXPECT_NE(schema.find("field 2 A10"), std::string::npos) << schema;
  EXPECT_NE(schema.find("field 3 G999"), std::string::npos) << schema;

  // Designed again (Alt+F8 on the record screen opens the designer): a
  // fourth field below the quantity; the stored record is converted.
  ProgramRun again = run(kOpenPanel + "M-F8\nDown\nDown\nEnd\nEnter\n'Note \n" +
                         new_field("A8") + "<dump>\nF7\n<dump>\nF7\nF7\nF7\n");
  ASSERT_GE(again.screens.size(), 3u) << again.standard_error;
  EXPECT_EQ(again.cells(1, 11, 1, 8), "Qty  ···");
  EXPECT_EQ(again.cells(1, 12, 1, 13), "Note ········");
  EXPECT_TRUE(again.shows(2, "Viewing.")) << "back on the record screen";
  EXPECT_EQ(db_.records(), std::vector<std::string>{"1\tSmith\tLeeds\t042\t"});
  EXPECT_NE(db_.schema().find("field 4 A8"), std::string::npos) << db_.schema();
  EXPECT_EQ(db_.problems(), std::vector<std::string>{});

  // Not while a record holds typed changes: Alt+F8 is passed over and
  // the record typed goes on to be stored.
  ProgramRun typing = run(kOpenPanel + "Jones\nM-F8\n<dump>\nF7\nF7\nF7\nF7\n");
  ASSERT_GE(typing.screens.size(), 2u) << typing.standard_error;
  EXPECT_TRUE(typing.shows(1, "Name Jones")) << typing.row(1, 9);
  EXPECT_EQ(db_.records().size(), 2u);
  EXPECT_EQ(db_.problems(), std::vector<std::string>{});
}

TEST_F(PanelDesignerE2e, RefusedFieldsAndAnEmptyPanelKeepTheUserInTheDesigner) {
  // Left without a field: screen 387, and the panel is not opened.
  // Chosen again it goes straight back to the designer, where a picture
  // wider than the window is refused with screen 224 and nothing made.
  ProgramRun r =
      run(kNewDatabase + "F7\n<dump>\nEnter\n<dump>\nEnter\nF4\nA90\nEnter\n" +
          "<dump>\nEscape\n'Name \n" + new_field("A12") + "F7\n<dump>\nF7\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 4u) << r.standard_error;
  EXPECT_TRUE(r.shows(0, "The panel has no fields yet")) << "screen 387";
  EXPECT_TRUE(r.shows(1, "Choose a panel")) << "not opened";
  EXPECT_TRUE(r.shows(2, "The picture does not fit in the panel window"))
      << "screen 224";
  EXPECT_TRUE(r.shows(3, "Viewing."));
  const std::string schema = db_.schema();
  EXPECT_NE(schema.find("field 1 A12"), std::string::npos) << schema;
  EXPECT_EQ(schema.find("field 2"), std::string::npos) << schema;
  EXPECT_EQ(db_.problems(), std::vector<std::string>{});
}

TEST_F(PanelDesignerE2e, ASecondStationIsToldTheStructureIsInUseWhileOneDesigns) {
  make_first_panel();
  if (HasFatalFailure()) return;
  const std::string program = testing::built_program("zq26yu");
  const std::vector<std::string> args = {"/D=" + db_.path()};
  const std::string go_on = db_.file("go-on");
  // Station A sits in the designer until the test lets it go on.
  testing::StartedProgram a = testing::start_program(
      program, args,
      kOpenPanel + "M-F8\n<dump>\n<wait " + go_on + ">\nF7\nF7\nF7\nF7\n", db_.path(),
      {}, "a");
  ASSERT_TRUE(testing::wait_for_snapshot(a, 2));
  // Station B asks for the designer of the same panel.
  ProgramRun b = testing::finish_program(testing::start_program(
      program, args, kOpenPanel + "M-F8\n<dump>\nEnter\nF7\nF7\nF7\n", db_.path(), {},
      "b"));
  std::ofstream(go_on) << "";
  ProgramRun ra = testing::finish_program(a);
  ASSERT_GE(b.screens.size(), 2u) << b.standard_error;
  EXPECT_TRUE(b.shows(1, "Another station is changing the definitions"))
      << "short text 28";
  EXPECT_EQ(ra.exit_code, 0) << ra.standard_error;
  EXPECT_EQ(db_.records(), std::vector<std::string>{"1\tSmith\tLeeds\t042"});
  EXPECT_EQ(db_.problems(), std::vector<std::string>{});
}

constexpr char kItems[] = R"(panel 1 ITEM.DAT "Items"
window 1 2 70 8
text
Code {1}
Name {2}
end
field 1 G9999
field 2 A10
index 1 keys 1
record 1 "7" 2 "Widget"
)";

TEST(PanelDesignerCuts, AFieldCutAndPastedLaterKeepsItsValuesAcrossTheOptionsMenu) {
  TestDatabase db(kItems);
  ASSERT_TRUE(db.created()) << db.error();
  // The Name marker marked and cut (the panel has an index: question
  // 262), the panel options visited, then the marker pasted on a new
  // line: the field is the same field, its record value kept.
  ProgramRun r = db.work(
      "M-F8\nDown\nRight\nRight\nRight\nRight\nRight\nM-F4\nEnd\nC-F4\n"
      "<dump>\ny\nM-F8\n<dump>\n0\nEnd\nEnter\n'Again \nC-F4\n<dump>\nF7\n"
      "F7\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 3u) << r.standard_error;
  EXPECT_TRUE(r.shows(0, "The marked text holds fields")) << "question 262";
  EXPECT_TRUE(r.shows(1, "Panel options")) << r.row(1, 0);
  EXPECT_EQ(r.cells(2, 3, 1, 16), "Again ··········");
  EXPECT_EQ(db.records(), std::vector<std::string>{"1\t0007\tWidget"});
  const std::string schema = db.schema();
  EXPECT_NE(schema.find("Again {2}"), std::string::npos) << schema;
  EXPECT_EQ(db.problems(), std::vector<std::string>{});
}

TEST(PanelDesignerFieldOptions, ShiftF8OnAMarkerOrAFieldOpensTheFieldOptions) {
  TestDatabase db(kItems);
  ASSERT_TRUE(db.created()) << db.error();
  // In the designer on the Code marker: Shift+F8, choice 7 (the text of
  // property 6); then from the record screen straight into the Name
  // field's options.
  ProgramRun r = db.work(
      "M-F8\nRight\nRight\nRight\nRight\nRight\nS-F8\n<dump>\n7\n"
      "Item code\nEnter\n0\nF7\nTab\nS-F8\n<dump>\n7\nItem name\nEnter\n0\n"
      "<dump>\nF7\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 3u) << r.standard_error;
  EXPECT_TRUE(r.shows(0, "Field options"));
  EXPECT_TRUE(r.shows(1, "Field options"));
  EXPECT_TRUE(r.shows(2, "Viewing.")) << "back on the record screen";
  // Property 6 of each field holds its text in the stored definition.
  const std::string structure = testing::read_file(db.file("DB.STR"));
  EXPECT_NE(structure.find(std::string("\x06\x09Item code")), std::string::npos);
  EXPECT_NE(structure.find(std::string("\x06\x09Item name")), std::string::npos);
  EXPECT_EQ(db.records(), std::vector<std::string>{"1\t0007\tWidget"});
  EXPECT_EQ(db.problems(), std::vector<std::string>{});
}

TEST(PanelDesignerIndexes, CtrlF8MakesAnIndexBuiltFromTheRecordsAndChangesIt) {
  TestDatabase db(kItems);
  ASSERT_TRUE(db.created()) << db.error();
  // A second index on the name, made in the designer: built from the
  // stored record when the designer is left.
  ProgramRun r = db.work("M-F8\nC-F8\n1\n2\nEnter\n<dump>\n0\nF7\nF7\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 1u) << r.standard_error;
  EXPECT_TRUE(r.shows(0, "2: 2")) << "listed under the menu";
  std::string schema = db.schema();
  EXPECT_NE(schema.find("index 2 keys 2"), std::string::npos) << schema;
  EXPECT_EQ(db.problems(), std::vector<std::string>{}) << "index 2 holds the record";

  // From the record screen: index 1's keys become 2 1, index 2 deleted;
  // a field list naming no field of the panel changes nothing.
  r = db.work(
      "C-F8\n2\n1\nEnter\n2 1\nEnter\n4\n2\nEnter\n1\n9\nEnter\n0\nF7\nF7\nF7\n");
  schema = db.schema();
  EXPECT_NE(schema.find("index 1 keys 2 1"), std::string::npos) << schema;
  EXPECT_EQ(schema.find("index 2"), std::string::npos) << schema;
  EXPECT_EQ(db.records(), std::vector<std::string>{"1\t0007\tWidget"});
  EXPECT_EQ(db.problems(), std::vector<std::string>{}) << "index 1 rebuilt";
}

TEST(PanelDesignerOptions, TheSecondTextNamesThePanelInTheList) {
  TestDatabase db(kItems);
  ASSERT_TRUE(db.created()) << db.error();
  // Alt+F8 in the designer: the panel options, choice 6.
  ProgramRun r =
      db.work("M-F8\nM-F8\n<dump>\n6\nStock items\nEnter\n0\nF7\nF7\n<dump>\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 2u) << r.standard_error;
  EXPECT_TRUE(r.shows(0, "Panel options"));
  EXPECT_TRUE(r.shows(1, "Stock items")) << "the panel list";
  EXPECT_NE(db.schema().find("\"Stock items\""), std::string::npos) << db.schema();
  EXPECT_EQ(db.problems(), std::vector<std::string>{});
}

constexpr char kCustomersAndOrders[] = R"(panel 1 CUST.DAT "Customers"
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
record 1 "7"
)";

TEST(PanelDesignerLinks, F5LinksAFieldToAnotherPanelAndItsOptionsFollow) {
  TestDatabase db(kCustomersAndOrders);
  ASSERT_TRUE(db.created()) << db.error();
  // In the orders' designer, F5 on the Cust marker: the customers from
  // the panel list, their index 1, key field 1; then hidden on (5) and
  // the order option once (7).
  ProgramRun r = db.work(
      "M-F8\nRight\nRight\nRight\nRight\nRight\nF5\n<dump>\nEnter\n1\nEnter\n"
      "1\nEnter\n<dump>\n5\n7\n0\nF7\nF7\nF7\nF7\n",
      1);
  ASSERT_GE(r.screens.size(), 2u) << r.standard_error;
  EXPECT_TRUE(r.shows(0, "Customers")) << "the panel list to choose from";
  EXPECT_TRUE(r.shows(1, "Linked field"));
  EXPECT_TRUE(r.shows(1, "Panel 1")) << r.row(1, 20);
  const std::string schema = db.schema();
  EXPECT_NE(schema.find("link 1 panel 1 index 1 keys 1"), std::string::npos) << schema;
  EXPECT_NE(schema.find("hidden"), std::string::npos) << schema;
  EXPECT_EQ(db.records(2), std::vector<std::string>{"1\t0007"});
  EXPECT_EQ(db.problems(), std::vector<std::string>{});
}

constexpr char kParts[] = R"(panel 1 PART.DAT "Parts"
window 1 2 70 8
text
Code {1}
Name {2}
Twice {3}
end
field 1 G9999
field 2 A10
field 3 G99999
index 1 keys 1
)";

TEST(PanelDesignerCalculations, AFieldGivenACalculationStoresItsValue) {
  TestDatabase db(kParts);
  ASSERT_TRUE(db.created()) << db.error();
  // From the record screen, the options of Twice: choice 2 writes "Code
  // + 21 +" (F4 puts the Code field in), which the compiler refuses; the
  // source comes back and is mended to "Code + 21 + 0"; choice 4 twice
  // sets timing 2; then a record typed and stored takes the value.
  ProgramRun r = db.work(
      "Tab\nTab\nS-F8\n<dump>\n2\nF4\nEnter\n' + 21 +\n<dump>\nF7\n<dump>\nSpace\n"
      "<dump>\nEnd\n' 0\nF7\n4\n4\n0\n<dump>\n21\nTab\nBolt\nF7\n<dump>\nF7\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 6u) << r.standard_error;
  EXPECT_TRUE(r.shows(0, "Field options"));
  EXPECT_TRUE(r.shows(1, "Calculation")) << "the calculation editor";
  EXPECT_FALSE(r.shows(2, "Viewing.")) << "the compiler's error, not the record";
  // The field code shows as its picture within the field's four columns.
  EXPECT_EQ(r.cells(3, 1, 0, 10), "G999+ 21 +") << "the refused source, to be mended";
  const std::string schema = db.schema();
  EXPECT_EQ(db.records(), std::vector<std::string>{"1\t0021\tBolt\t00042"})
      << schema << [&] {
           std::string all;
           for (const auto& screen : r.screens)
             for (const auto& row : screen) all += row + "\n";
           return all;
         }();
  EXPECT_NE(schema.find("timing 2"), std::string::npos) << schema;
  EXPECT_NE(schema.find("calc \""), std::string::npos) << schema;
  EXPECT_EQ(db.problems(), std::vector<std::string>{});
}

TEST(PanelDesignerCalculations, ARangeGivenInTheDesignerRefusesAValue) {
  TestDatabase db(kParts);
  ASSERT_TRUE(db.created()) << db.error();
  // The options of Name: choice 5, a range "A" to "M", checked on entry
  // (choice 6); a name past "M" is refused, one within it stored.
  ProgramRun r = db.work(
      "Tab\nS-F8\n5\n1\nA\nEnter\nM\nEnter\n6\n0\n<dump>\n"
      "21\nTab\nZed\nTab\n<dump>\nBolt\nF7\n<dump>\nF7\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 3u) << r.standard_error;
  EXPECT_TRUE(r.shows(1, "The value is not valid here.")) << r.row(1, 0);
  EXPECT_EQ(r.cells(1, 3, 1, 8), "Name Zed");
  EXPECT_EQ(db.records(), std::vector<std::string>{"1\t0021\tBolt\t00000"});
  const std::string schema = db.schema();
  EXPECT_NE(schema.find("range \"A\" \"M\""), std::string::npos) << schema;
  EXPECT_NE(schema.find("validate entry"), std::string::npos) << schema;
  EXPECT_EQ(db.problems(), std::vector<std::string>{});
}

constexpr char kLedger[] = R"(panel 1 CUST.DAT "Customers"
window 1 2 70 8
text
 Number  {1}
 Balance {2}
end
field 1 G99 required
field 2 G-ZZZ9
index 1 keys 1
record 1 "1"

panel 2 LINES.DAT "Lines"
window 1 2 70 8
text
 Line     {1}
 Customer {2}
 Amount   {3}
end
field 1 G99 required
field 2 G99
field 3 G-ZZZ9
index 1 keys 1
link 2 panel 1 index 1 keys 2
)";

TEST(PanelDesignerPostings, ChoiceEightAddsAPostingTargetThatStoresPost) {
  TestDatabase db(kLedger);
  ASSERT_TRUE(db.created()) << db.error();
  // The options of Amount: choice 8 with a pair that names no link field
  // ("3 2") is refused with its screen; "2 2" posts the amount into the
  // customer's balance through the link of field 2. A line stored then
  // adds its amount to the balance.
  ProgramRun r = db.work(
      "Tab\nTab\nS-F8\n8\n1\n3 2\nEnter\n<dump>\nSpace\n8\n1\n2 2\nEnter\n0\n"
      "1\nTab\n1\nTab\n10\nF7\nF7\nF7\nF7\n",
      1);
  ASSERT_GE(r.screens.size(), 1u) << r.standard_error;
  EXPECT_TRUE(r.shows(0, "That is not taken")) << r.row(0, 0);
  EXPECT_EQ(db.records(1), std::vector<std::string>{"1\t01\t   10"});
  const std::string schema = db.schema();
  EXPECT_NE(schema.find("field 3 G-ZZZ9 post add 2 2\n"), std::string::npos) << schema;
  EXPECT_EQ(db.problems(), std::vector<std::string>{});
}

TEST(PanelDesignerCalculations, ADerivedFieldsCalculationIsMendedInPlace) {
  TestDatabase db(R"(panel 1 PART.DAT "Parts"
window 1 2 70 8
text
Code {1}
Next {2}
end
field 1 G9999
field 2 G99999 derived calc "{1} + 1"
index 1 keys 1
record 1 "5"
)");
  ASSERT_TRUE(db.created()) << db.error();
  // The record shows 6; in the designer the derived field's calculation
  // opens on its stored source, "+ 1" is put at its end, and the record
  // shows 7.
  ProgramRun r = db.work(
      "<dump>\nM-F8\nDown\nRight\nRight\nRight\nRight\nRight\nS-F8\n2\n<dump>\nEnd\n' "
      "+ "
      "1\nF7\n0\nF7\n<dump>\nF7\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 3u) << r.standard_error;
  EXPECT_EQ(r.cells(0, 3, 1, 11), "Next 00006");
  EXPECT_TRUE(r.shows(1, "+ 1")) << "the stored source";
  EXPECT_EQ(r.cells(2, 3, 1, 11), "Next 00007") << db.schema();
  EXPECT_NE(db.schema().find("calc \"{1} + 1 + 1\""), std::string::npos) << db.schema();
  EXPECT_EQ(db.problems(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zq
