// Print Screen in the real program: the screen as it stands goes to the
// printer port, and the program goes on where it was.

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "tests/test_database.h"

namespace zq {
namespace {

using testing::ProgramRun;
using testing::TestDatabase;

constexpr char kItems[] = R"(panel 1 ITEMS.DAT "Items"
window 1 2 70 8
text
 Code  {1}
 Name  {2}
end
field 1 U6 required
field 2 A20
index 1 keys 1
)";

// The printed rows in UTF-8 as the snapshots have them, each without its
// CR LF and trailing blanks.
std::vector<std::string> printed_rows(const std::string& bytes) {
  std::vector<std::string> rows;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    std::string row = bytes.substr(at, end - at);
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(cp437_to_utf8(
        std::span(reinterpret_cast<const uint8_t*>(row.data()), row.size())));
    at = end + 2;
  }
  return rows;
}

TEST(ScreenPrint, PrintScreenCopiesTheRecordScreenToThePrinter) {
  TestDatabase db(kItems);
  ASSERT_TRUE(db.created()) << db.error();
  const std::string printer = db.file("LPT1.OUT");
  // The terminal's alternative key and the key itself, one copy each.
  const ProgramRun r = testing::run_program(
      testing::built_program("zq26yu"), {"/D=" + db.path()},
      TestDatabase::opening() + "<dump>\nPrtSc\nM-F12\n<dump>\nF7\n", db.path(),
      {{"ZQ_LPT1", printer}});
  ASSERT_EQ(r.exit_code, 0) << r.standard_error;
  ASSERT_GE(r.screens.size(), 2u);
  const std::vector<std::string> rows = printed_rows(testing::read_file(printer));
  ASSERT_EQ(rows.size(), 50u) << "two copies of 25 rows";
  // Every row as the screen showed it but the status line, whose clock
  // may have moved on.
  for (size_t row = 1; row < 25; ++row) {
    EXPECT_EQ(rows[row], r.row(0, row)) << "row " << row;
    EXPECT_EQ(rows[25 + row], r.row(0, row)) << "row " << row;
  }
  EXPECT_EQ(rows[2], "\xe2\x94\x82 Code" + std::string(65, ' ') + "\xe2\x94\x82");
  EXPECT_EQ(r.screens[1], r.screens[0]) << "the program is where it was";
}

}  // namespace
}  // namespace zq
