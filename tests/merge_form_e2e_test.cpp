// The merge-form builder through the real program: offered in the report
// header's code menu of a body opened from the report list, it writes a
// merge-file layout that is stored, and runs, as the same body declared
// in a schema.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/test_database.h"

namespace zq {
namespace {

using testing::ProgramRun;
using testing::TestDatabase;

// Bytes 14, 18 and 5 as a schema writes them (code page 437).
#define HEADER_START "\xe2\x99\xab"
#define FIELD_END "\xe2\x86\x95"
#define RECORD_END "\xe2\x99\xa3"

constexpr char kItems[] = R"(panel 1 ITEMS.DAT "Items"
window 1 2 70 8
text
 Code  {1}
 Name  {2}
end
field 1 U6 required description "Code"
field 2 A20 description "Name"
index 1 keys 1
record 1 "B7" 2 "Spade"
record 1 "A1" 2 "Rake"
)";

// The body opened from the report list, the builder chosen from the
// report header's menu (Ctrl+F7, entry 9), `steps` typed to it, the
// screen dumped, and the body, the list and the program left.
ProgramRun build(const TestDatabase& db, const std::string& steps) {
  return db.work("S-F7\nb\nC-F7\n9\n" + steps + "<dump>\nEscape\nEscape\nF7\n");
}

// Two fields from the field list, each label taken as the field's
// description offers it: the header holds the labels in bold between
// the lines 14 and 18, 5; the record section each field code and 18,
// closed by 5 and a line break. The report becomes a raw file written
// to disk as well as to the screen a new report has.
TEST(MergeForm, TwoLabelledFieldsAreStoredAndRunAsTheDeclaredBody) {
  TestDatabase written(std::string(kItems) + "report 1 \"Merge\"\n");
  ASSERT_TRUE(written.created()) << written.error();
  // 1, Enter: field 1, its label "Code"; 1, Down, Enter: field 2, label
  // "Name"; 0 ends.
  const ProgramRun r = build(written, "1\nEnter\nEnter\n1\nDown\nEnter\nEnter\n0\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_FALSE(r.shows(0, "A20")) << "the field list is gone";
  // The editor shows the rebuilt body from its start.
  EXPECT_NE(r.row(0, 1).find("Report header"), std::string::npos) << r.row(0, 1);
  EXPECT_EQ(r.row(0, 3), "Code") << "a label";
  EXPECT_NE(r.row(0, 7).find("Record section"), std::string::npos) << r.row(0, 7);

  // The field codes: type 2, width, no total, the path 1, F, the picture.
  TestDatabase declared(std::string(kItems) +
                        "report 1 \"Merge\" raw screen file \"\"\nbody\n"
                        "{report-header}" HEADER_START
                        "\n"
                        "{b}Code{/b}\n"
                        "{b}Name{/b}\n" FIELD_END "\n" RECORD_END
                        "\n"
                        "{record}{code 2 6 0 2 1 1 2 85 54}" FIELD_END
                        "\n"
                        "{code 2 20 0 2 1 2 3 65 50 48}" FIELD_END "\n" RECORD_END
                        "\n\n"
                        "end\n");
  ASSERT_TRUE(declared.created()) << declared.error();
  EXPECT_EQ(written.schema(), declared.schema());
  const std::vector<std::string> problems = written.problems();
  EXPECT_TRUE(problems.empty()) << problems.front();

  const std::string output = written.report_to_file("Merge");
  EXPECT_EQ(output, declared.report_to_file("Merge"));
  EXPECT_NE(output.find("Code"), std::string::npos) << output;
  EXPECT_NE(output.find("Spade"), std::string::npos) << output;
}

// An expression field has no name to offer: its label left empty puts
// nothing in the header; a field's label cancelled with Esc neither.
// With no label the header is not made at all.
TEST(MergeForm, ALabelLeftEmptyOrCancelledPutsNothingInTheHeader) {
  TestDatabase written(std::string(kItems) + "report 1 \"Merge\"\n");
  ASSERT_TRUE(written.created()) << written.error();
  // 2: report variable 3 with the picture G99, label Enter; 1, Down,
  // Enter: field 2, label Esc; 0 ends.
  build(written, "2\n'3\nEnter\n'G99\nEnter\nEnter\n1\nDown\nEnter\nEscape\n0\n");

  // The expression field: the path 0, 3 and the picture "G99".
  TestDatabase declared(std::string(kItems) +
                        "report 1 \"Merge\" raw screen file \"\"\nbody\n"
                        "{record}{code 2 3 0 2 0 3 3 71 57 57}" FIELD_END
                        "\n"
                        "{code 2 20 0 2 1 2 3 65 50 48}" FIELD_END "\n" RECORD_END
                        "\n\n"
                        "end\n");
  ASSERT_TRUE(declared.created()) << declared.error();
  EXPECT_EQ(written.schema(), declared.schema());
}

}  // namespace
}  // namespace zq
