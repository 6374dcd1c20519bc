// zqtool report: a report run from the command line, to standard output
// or to a file.

#include <gtest/gtest.h>

#include <sstream>

#include "platform/memory_env.h"
#include "tools/database_builder.h"
#include "tools/schema.h"
#include "tools/tool_commands.h"
#include "tools/tools_test_util.h"

namespace zq {
namespace {

// What one run left behind, with the two streams kept apart so that a test can tell report text
// from messages.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

class ZqtoolReport : public ::testing::Test {
 protected:
  // Both tests use this database. The parts are entered bolt first, while the expected text has
  // axle first, so output in entry order would fail. The second report names field 5, which the
  // panel lacks; the database is created all the same, and the fault shows only when that report
  // runs.
  void SetUp() override {
    ASSERT_TRUE(env_.create_directory("/db"));
    create_database(env_, parse_schema(R"(panel 1 P.DAT "Parts"
text
{1} {2}
end
field 1 A6
field 2 G-ZZ9
index 1 keys 1
record 1 "bolt" 2 "7"
record 1 "axle" 2 "12"

report 1 "Stock" length 4 gap 1
body
{record}{1 A6}{2 G-ZZ9}

end

report 1 "Broken"
body
{record}{5 A6}
end
)"),
                    "/db/T.STR", testing::test_defaults(env_));
  }
  // Goes through run_zqtool with "report" put first, as on a command line, so that finding the
  // command is tested too. `args` is a copy, and the caller's list stays as it was.
  ToolRun zqtool(std::vector<std::string> args) {
    std::ostringstream out, err;
    ToolContext context{env_, out, err};
    args.insert(args.begin(), "report");
    const int status = run_zqtool(context, args);
    return {status, out.str(), err.str()};
  }
  // A file that cannot be opened reads as "(none)", which matches no expected text. At most 4096
  // bytes are read.
  std::string file(const std::string& path) {
    auto f = env_.open_file(path, {});
    if (!f) return "(none)";
    std::vector<uint8_t> bytes(4096);
    auto n = (*f)->read_at(0, bytes);
    return std::string(bytes.begin(), bytes.begin() + static_cast<long>(n.value()));
  }

  MemoryEnv env_;
};

TEST_F(ZqtoolReport, RunsToStandardOutputOrAFile) {
  // By number and by name. The last page is filled (1 line), then the
  // gap of 1 and one line end; the screen separates pages by hyphens.
  const std::string screen =
      "axle    12\nbolt     7\n\n\n\n" + std::string(80, '-') + "\n";
  EXPECT_EQ(zqtool({"/db/T.STR", "1", "1"}).out, screen);
  // Both names differ in case from "Parts" and "Stock" above.
  const ToolRun by_name = zqtool({"/db/T.STR", "parts", "STOCK"});
  EXPECT_EQ(by_name.status, 0);
  EXPECT_EQ(by_name.out, screen);
  // The file gets carriage returns and no separator.
  EXPECT_EQ(zqtool({"/db/T.STR", "1", "1", "-o", "/db/OUT.TXT"}).status, 0);
  EXPECT_EQ(file("/db/OUT.TXT"), "axle    12\r\nbolt     7\r\n\r\n\r\n\r\n");
}

TEST_F(ZqtoolReport, BadInputEndsWithAMessage) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;
  };
  // The -x row has all three arguments, so it is the option that is refused and not their number.
  const Case cases[] = {
      {{"/db/NONE.STR", "1", "1"}, 1, "zqtool: /db/NONE.STR does not exist\n"},
      {{"/db/T.STR", "4", "1"}, 1, "zqtool: /db/T.STR has no panel \"4\"\n"},
      {{"/db/T.STR", "1", "Other"}, 1, "zqtool: panel 1 has no report \"Other\"\n"},
      {{"/db/T.STR", "1", "2"},
       1,
       "zqtool: the body names field 5, which panel 1 does not have\n"},
      {{"/db/T.STR", "1"}, 2, "usage: zqtool report DB.STR PANEL REPORT [-o FILE]\n"},
      {{"/db/T.STR", "1", "1", "-x"},
       2,
       "usage: zqtool report DB.STR PANEL REPORT [-o FILE]\n"},
  };
  for (const Case& c : cases) {
    const ToolRun r = zqtool(c.args);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.err, c.err);
    // The tool prints the report text before the reason of a failure, so an empty `out` shows that
    // the broken body produced nothing.
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace zq
