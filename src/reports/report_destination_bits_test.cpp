#include "reports/report_destination_bits.h"

#include <gtest/gtest.h>

#include "reports/report_sink.h"

namespace zq {
namespace {

constexpr int S = kReportScreen, F = kReportFile, P = kReportPrinter;

TEST(DestinationsAfterCode29, TheTablesOfTheCode) {
  struct Case {
    int current, report, n;
    bool shell;
    int want;
  };
  const Case cases[] = {
      {S | F | P, S | F | P, 0, false, S | F},  // printer off
      {S | F, S | F | P, 1, false, S | F | P},  // printer back
      {S | F, S | F, 1, false, S | F},          // a report that never prints
      {S | F | P, S | F | P, 2, false, S | P},  // file off
      {S | P, S | F | P, 3, false, S | F | P},  // file back
      {F, F, 2, false, S},                      // nothing left: the screen
      // With the shell's interface n moves two entries on.
      {F | P, F | P, 0, true, P},
      {P, F | P, 1, true, F | P},
      {S | F, S | F, 2, true, S | F},  // past the table: no change
      {S | F, S | F, 4, false, S | F},
      {S | F, S | F, -1, false, S | F},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(destinations_after_code_29(c.current, c.report, c.n, c.shell), c.want)
        << c.current << " " << c.report << " n " << c.n << " shell " << c.shell;
  }
}

}  // namespace
}  // namespace zq
