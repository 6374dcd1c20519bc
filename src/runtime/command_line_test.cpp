/*
 * Parses short command tails and checks the fields that each should set or leave alone. The switch
 * table pairs a tail with a predicate over the finished CommandLine, and one loop parses every
 * tail afresh, so no row depends on another. A second test covers joining arguments into a tail
 * and taking the work directory out of a variable's value.
 */
#include "runtime/command_line.h"

#include <gtest/gtest.h>

#include <functional>

namespace zq {
namespace {

struct Case {
  const char* tail;
  // Takes a const CommandLine, so auto& in the rows deduces a const reference and a predicate can
  // only read the result.
  std::function<bool(const CommandLine&)> holds;
};

TEST(CommandLine, SwitchTable) {
  using E = CommandLine::Error;
  // Near misses sit beside the valid forms. "/LX" keeps the limit at 8 because X does not
  // terminate the switch name, "/P=0" fails since a number starts with 1 to 9, and "/P-123" gives
  // 12 because a number has at most two digits.
  const Case cases[] = {
      {"", [](auto& c) { return c.database.empty() && c.structure_cache_limit == 8 &&
                                c.error == E::kNone; }},
      {"/l", [](auto& c) { return c.structure_cache_limit == 3; }},
      {"/LX", [](auto& c) { return c.structure_cache_limit == 8; }},
      {"/C", [](auto& c) { return c.colour_segment && !c.retrace_wait; }},
      {"/CX", [](auto& c) { return !c.colour_segment; }},
      {"/cs", [](auto& c) { return c.colour_segment && c.retrace_wait; }},
      {"/COM2P", [](auto& c) { return c.com_port == 2 && c.pulse_dialling; }},
      {"/COM5", [](auto& c) { return c.com_port == 0; }},
      {"/P=0", [](auto& c) { return c.start_panel == 0; }},
      {"/P=12", [](auto& c) { return c.start_panel == 12 && c.start_action == 0; }},
      {"/P-123", [](auto& c) { return c.start_panel == 12; }},
      {"/Z=5", [](auto& c) { return c.start_panel == 5 && c.start_action == 1; }},
      {"/XM=7", [](auto& c) { return c.start_panel == 7 && c.start_action == 3; }},
      {"/XR=7", [](auto& c) { return c.start_action == 4; }},
      {"/XX=0", [](auto& c) { return c.start_panel == 0 && c.start_action == 0; }},
      {"/EM-1-2-34-5-6", [](auto& c) {
         // The array holds four numbers, so the trailing 6 is dropped, while 34 is read as one
         // two-digit number.
         return c.auto_exec_kind == 1 && c.start_action == 2 &&
                c.auto_exec_numbers == std::array<uint8_t, 4>{1, 2, 34, 5}; }},
      {"/EM=3", [](auto& c) { return c.auto_exec_numbers[0] == 3 && c.auto_exec_numbers[1] == 0; }},
      {"/ER=", [](auto& c) { return c.auto_exec_kind == 2; }},
      {"/EQ=1", [](auto& c) { return c.error == E::kExecution; }},
      {"/EM:1", [](auto& c) { return c.error == E::kExecution; }},
      {"/E", [](auto& c) { return c.error == E::kExecution; }},
      {"/EI=BATCH.TXT", [](auto& c) { return c.auto_exec_kind == 3 && c.batch_file == "BATCH.TXT"; }},
      {"/ET=jobs/run.txt", [](auto& c) { return c.batch_file == "jobs/run.txt" && c.error == E::kNone; }},
      {"/EI=TOOLONGNAME.TXT", [](auto& c) { return c.error == E::kInputFileName; }},
      {"/EI=A.TEXT", [](auto& c) { return c.error == E::kInputFileName; }},
      {"/EI=a*b", [](auto& c) { return c.error == E::kInputFileName; }},
      {"/U=anna:secret", [](auto& c) { return c.login_user == "anna" && c.login_password == "secret"; }},
      {"/U-anna", [](auto& c) { return c.login_user == "anna" && c.login_password.empty(); }},
      {"/U=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa:p", [](auto& c) { return c.login_user.size() == 25; }},
      {"/SID=STATION1", [](auto& c) { return c.station_id == "STATION1"; }},
      {"/ind /S /w /v /F /m", [](auto& c) {
         // /v and /F set separate flags and neither cancels the other.
         return c.index_maintenance && c.skip_disk_space && c.translate_output &&
                c.force_bright_background && c.no_bright_background && c.force_monochrome; }},
      {"/F5", [](auto& c) { return c.record_entry_option && !c.no_bright_background; }},
      {"/INT", [](auto& c) { return c.language_builder; }},
      {"/RUN", [](auto& c) { return c.fixed_database_builder; }},
      {"/L/F SHOP", [](auto& c) {
         // The second "/" ends the name L, so a single word carries two switches; the blank then
         // ends that word and SHOP becomes the database.
         return c.structure_cache_limit == 3 && c.no_bright_background && c.database == "SHOP"; }},
      {"shop /p=3 other", [](auto& c) { return c.database == "shop" && c.start_panel == 3; }},
      {"/D=/tmp/work /W", [](auto& c) { return c.work_directory == "/tmp/work" && c.translate_output; }},
      {"/D=ab", [](auto& c) { return c.work_directory.empty(); }},
      {"/home/me/SHOP.STR", [](auto& c) { return c.database == "/home/me/SHOP.STR"; }},
      {"*.STR   ", [](auto& c) { return c.database == "*.STR"; }},
  };
  for (const Case& c : cases) {
    // A failed predicate reports only false, so the quoted tail identifies the row, and the
    // remaining rows still run.
    EXPECT_TRUE(c.holds(parse_command_line(c.tail))) << '"' << c.tail << '"';
  }
}

TEST(CommandLine, TailAndWorkDirectoryVariable) {
  EXPECT_EQ(command_tail({"/P=3", "SHOP"}), "/P=3 SHOP");
  EXPECT_EQ(work_directory_from_variable("/D=C:\\TMP"), "C:\\TMP");
  // The switch is found after other text and in lower case; the blank before the path is skipped
  // and the one after it ends the path.
  EXPECT_EQ(work_directory_from_variable("x /d /tmp/work y"), "/tmp/work");
  EXPECT_EQ(work_directory_from_variable("nothing"), "");
  // Of the 80 letters only the first 65 are kept.
  EXPECT_EQ(work_directory_from_variable("/D" + std::string(80, 'a')).size(), 65u);
}

}  // namespace
}  // namespace zq
