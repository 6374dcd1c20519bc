// The screen side of a report run: lines shown while they are written,
// the pause after a screenful, and paging through the kept lines once the
// run is over (snapshots of the script console against golden screens).

#include "reports/report_viewer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "console/output.h"
#include "console/status_line.h"
#include "platform/console_factory.h"
#include "platform/memory_env.h"
#include "testing/fake_console.h"
#include "testing/temp_dir.h"

namespace zq {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The script console playing `keys`, its snapshots appended to `shots`.
std::unique_ptr<Console> script_console(MemoryEnv& env, const std::string& keys,
                                        const std::string& shots) {
  auto file = env.open_file(
      "/keys", {Access::kWrite, Sharing::kDenyNone, Disposition::kCreateAlways});
  EXPECT_TRUE(file);
  EXPECT_TRUE(file.value()->write(
      std::span(reinterpret_cast<const uint8_t*>(keys.data()), keys.size())));
  env.set_variable("ZQ_CONSOLE", "script");
  env.set_variable("ZQ_KEYS", "/keys");
  env.set_variable("ZQ_SCREEN", shots);
  ConsoleChoice choice = choose_console(env);
  EXPECT_TRUE(choice.problems.empty());
  return std::move(choice.console);
}

// Screen, keyboard and viewer over a given console; a wait with no keys
// left ends the test instead of hanging.
struct ViewerParts {
  explicit ViewerParts(Console& console) : console(console) {
    check.set_handler([] { throw std::runtime_error("the keys ran out"); });
  }
  MemoryEnv env;
  Console& console;
  BreakCheck check{env.break_flag()};
  Screen screen{console};
  StatusLine status{screen, env};
  Output output{screen, status, console};
  Keyboard keyboard{console, screen, status, output, check};
  ReportViewer viewer{screen, keyboard};

  void lines(int from, int to) {
    for (int i = from; i <= to; ++i) {
      viewer.put("line " + std::to_string(i), screen.attributes().normal);
      ASSERT_TRUE(viewer.line_end());
    }
  }
};

// The snapshots of the file: for each, rows 1..24 (row 0 is the status
// line with its clock) and then the attribute rows when it has them.
std::vector<std::vector<std::string>> snapshots(const std::string& text) {
  std::vector<std::vector<std::string>> shots;
  std::istringstream in(text);
  std::string line;
  int row = 0;
  while (std::getline(in, line)) {
    if (line.rfind("--- screen", 0) == 0) {
      shots.emplace_back();
      row = 0;
    } else if (line.rfind("--- attributes", 0) != 0 && row++ > 0) {
      shots.back().push_back(line);
    }
  }
  return shots;
}

// Rows 1..24 showing lines `first` and on, up to `last`.
std::vector<std::string> rows_of_lines(int first, int last) {
  std::vector<std::string> rows;
  for (int line = first; line < first + ReportViewer::kRows; ++line)
    rows.push_back(line <= last ? "line " + std::to_string(line) : "");
  return rows;
}

TEST(ReportViewer, PagesThroughTheKeptLines) {
  testing::TempDir dir;
  const std::string shots = dir.file("screens");
  MemoryEnv files;
  // 30 lines: the last screen shows lines 7..30.
  auto console = script_console(files,
                                "<dump>\n"
                                "PageUp\n<dump>\n"
                                "PageDown\n<dump>\n"
                                "Home\n<dump>\n"
                                "Down\n<dump>\n"
                                "Up\nUp\n<dump>\n"
                                "End\n<dump>\n"
                                "Escape\n",
                                shots);
  ViewerParts v(*console);
  v.viewer.start(false);
  v.lines(1, 30);
  v.viewer.view();
  console->close();
  const std::vector<std::vector<std::string>> got = snapshots(read_file(shots));
  // Each key's screen: the line on row 1.
  const int first_line[] = {7, 1, 7, 1, 2, 1, 7};
  ASSERT_GE(got.size(), std::size(first_line));
  for (size_t i = 0; i < std::size(first_line); ++i)
    EXPECT_EQ(got[i], rows_of_lines(first_line[i], 30)) << "screen " << i + 1;
}

TEST(ReportViewer, ShowsPagesSeparatorsControlsAndWideLines) {
  testing::TempDir dir;
  const std::string shots = dir.file("screens");
  MemoryEnv files;
  auto console = script_console(files, "<dump attrs>\nRight\n<dump>\nEscape\n", shots);
  ViewerParts v(*console);
  v.viewer.start(false);
  v.viewer.put("first page ", 0x07);
  v.viewer.put("bold", 0x0F);
  ASSERT_TRUE(v.viewer.line_end());
  ASSERT_TRUE(v.viewer.page_separator(true));
  // An export's field and record separators (bytes 18 and 5).
  v.viewer.put(
      "a\x12"
      "b\x05",
      0x07);
  ASSERT_TRUE(v.viewer.line_end());
  v.viewer.put(std::string(85, 'w') + "END", 0x07);
  ASSERT_TRUE(v.viewer.line_end());
  v.viewer.view();
  console->close();

  const std::vector<std::vector<std::string>> got = snapshots(read_file(shots));
  ASSERT_EQ(got.size(), 3u);  // two dumps and the final one
  std::vector<std::string> want(ReportViewer::kRows);
  want[0] = "first page bold";
  want[1] = std::string(80, '-');
  want[2] = "a^Rb^E";
  want[3] = std::string(80, 'w');
  const std::vector<std::string> first(got[0].begin(),
                                       got[0].begin() + ReportViewer::kRows);
  EXPECT_EQ(first, want);
  // The attributes of row 1: eleven normal cells, then four bold ones.
  std::string bold_after_normal;
  for (int i = 0; i < 11; ++i) bold_after_normal += "07";
  for (int i = 0; i < 4; ++i) bold_after_normal += "0F";
  EXPECT_EQ(got[0][ReportViewer::kRows + 1].substr(0, bold_after_normal.size()),
            bold_after_normal);
  // Right goes ten columns, but not past the end of the widest line (88
  // characters): eight.
  want[0] = "ge bold";
  want[1] = std::string(72, '-');
  want[2] = "";
  want[3] = std::string(77, 'w') + "END";
  EXPECT_EQ(got[1], want);
}

TEST(ReportViewer, PausesAfterAScreenfulAndEscStops) {
  BreakFlag flag;
  testing::FakeConsole console(flag);
  ViewerParts v(console);
  v.viewer.start(true);
  console.push_key(' ');  // goes on after the first screenful
  v.lines(1, ReportViewer::kPauseLines);
  EXPECT_EQ(console.keys_left(), 0u);
  // The screen showed the lines at the pause.
  EXPECT_EQ(console.row(ReportViewer::kPauseLines).substr(0, 7), "line 23");

  console.push_key(Keyboard::kEscWord);
  for (int i = 1; i < ReportViewer::kPauseLines; ++i) ASSERT_TRUE(v.viewer.line_end());
  EXPECT_FALSE(v.viewer.line_end()) << "Esc at the pause stops the run";

  // Without the pause no key is waited for.
  v.viewer.start(false);
  v.lines(1, 3 * ReportViewer::kPauseLines);
  EXPECT_EQ(v.viewer.line_count(), 3u * ReportViewer::kPauseLines);
  // The screen scrolled: the last line stands on row 23, above the line
  // now being written.
  EXPECT_EQ(v.screen.row_text(Screen::kLastRow - 1).substr(0, 7), "line 69");
}

}  // namespace
}  // namespace zq
