// The language and fixed-database builders through the real program: the
// copies they write beside it, run in their turn.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "builders/program_copy.h"
#include "platform/posix_env.h"
#include "storage/storage.h"
#include "testing/temp_dir.h"
#include "tests/program_runner.h"
#include "tools/database_files.h"

namespace zq {
namespace {

namespace fs = std::filesystem;

// The answers to the language builder: a first text longer than its field
// of 46, one left as it is, three translations, the printer prompt kept, a
// date picture that is no date picture and then a good one, a time
// picture, and ";" before the "," that the decimal point prompt takes.
const std::string kLanguageAnswers =
    "Nicht genug Speicher frei, um das Programm zu laden und zu starten\nEnter\n"
    "Enter\n"
    "Nicht gefunden:\nEnter\n"
    "Pfad eingeben oder Esc zum Ende\nEnter\n"
    "Neuer Bericht\nEnter\n"
    "Enter\n"
    "G999\nEnter\nDDMYZ9.99.99\nEnter\n"
    "THMSZ9h99\nEnter\n"
    ";\n,\n";

std::string fixed_database_answers(const std::string& low_memory_key) {
  return "SHOP.STR\nEnter\nEnter\n" + low_memory_key + "\n";
}

class Builders : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(bin_);
    fs::copy_file(testing::built_program("zq26yu"), program("zq26yu"));
  }
  std::string program(const std::string& name) const { return bin_ + "/" + name; }
  void add_system_file() {
    fs::copy_file(std::string(ZQ_BINARY_DIR) + "/src/runtime/ZQ.SYS",
                  program("ZQ.SYS"));
  }
  // Runs a program of bin/ in the test's directory, with no system file
  // on the PATH.
  testing::ProgramRun run(const std::string& name, const std::string& keys,
                          const std::vector<std::string>& args = {}) {
    std::vector<std::string> all = {"/D=" + dir_.path()};
    all.insert(all.end(), args.begin(), args.end());
    return testing::run_program(program(name), all, keys, dir_.path(),
                                {{"PATH", "/usr/bin:/bin"}});
  }
  DecodedTrailer trailer_of(const std::string& name) {
    return read_program_defaults(env_, program(name));
  }
  // Row 0's clock: two-digit numbers between the template's separators,
  // date and time (whatever the time is).
  static bool clock_shows(const std::string& row, const std::string& separators) {
    auto literal = [](char c) {
      return std::isalnum(c) ? std::string(1, c) : std::string("\\") + c;
    };
    const std::string n = "[ \\d]\\d";
    const std::string pattern = n + literal(separators[0]) + n +
                                literal(separators[1]) + n + "  " + n +
                                literal(separators[2]) + n;
    return std::regex_search(row, std::regex(pattern));
  }

  PosixEnv env_;
  testing::TempDir dir_;
  const std::string bin_ = dir_.file("bin");
};

TEST_F(Builders, ALanguageCopyStartsWithTheTranslatedTextsPicturesAndPoint) {
  const testing::ProgramRun build =
      run("zq26yu", kLanguageAnswers, {"/U=ann:Secret99", "/INT"});
  EXPECT_TRUE(build.shows(0, "Enter '.' or ',' for decimal point: ;"));
  EXPECT_TRUE(build.shows(0, program("zqnu") + " created."));
  EXPECT_EQ(build.exit_code, 0);
  const DecodedTrailer carried = trailer_of("zqnu");
  ASSERT_EQ(carried.kind, DecodedTrailer::Kind::kValid) << carried.problem;
  const ProgramDefaults& d = carried.defaults;
  EXPECT_EQ(
      d.not_enough_memory,
      std::string("Nicht genug Speicher frei, um das Programm zu laden").substr(0, 46))
      << "cut to 46";
  EXPECT_EQ(d.release_error, ProgramDefaults().release_error) << "left unchanged";
  EXPECT_EQ(d.cant_find, "Nicht gefunden:     ") << "padded to 20";
  EXPECT_EQ(d.fix_printer, ProgramDefaults().fix_printer);
  EXPECT_EQ(d.date_picture, "DDMYZ9.99.99");
  EXPECT_EQ(std::string(d.clock_template.begin(), d.clock_template.end()),
            "  .  .      h  ");
  EXPECT_EQ(d.date_order, 1) << "day, month, year";
  EXPECT_EQ(d.upper_case[0x84], 0x84) << "the plain tables: only a..z change";
  EXPECT_EQ(d.upper_case['q'], 'Q');
  EXPECT_EQ(testing::read_file(program("zqnu")).find("Secret99"), std::string::npos)
      << "no password in a program file";

  // Without a system file the copy asks in its own words.
  const testing::ProgramRun lost = run("zqnu", "<dump>\nEsc\n");
  EXPECT_TRUE(
      lost.shows(0, "Nicht gefunden: ZQ.SYS   Pfad eingeben oder Esc zum Ende"));

  // With it: the clock in the new layout, and a new database takes the
  // new decimal point, separator and date order.
  add_system_file();
  const testing::ProgramRun r = run("zqnu", "<dump>\n1\nnewbase\nEnter\nx\nF7\n");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_TRUE(clock_shows(r.row(0, 0), "..h")) << r.row(0, 0);
  QuietNotices notices(env_);
  Storage storage(env_, notices);
  std::vector<std::string> missing;
  ASSERT_TRUE(open_database_for_reading(storage, dir_.file("NEWBASE.STR"), missing));
  const std::vector<uint8_t> settings =
      database_tables(storage.structure_store()).settings_object;
  ASSERT_GE(settings.size(), 9u);
  EXPECT_EQ(settings[5], ',');
  EXPECT_EQ(settings[6], '.');
  EXPECT_EQ(settings[7], 1);
}

TEST_F(Builders, AFixedDatabaseCopyBuiltFromALanguageCopyOpensItsDatabaseAndEnds) {
  run("zq26yu", kLanguageAnswers, {"/INT"});
  const testing::ProgramRun build = run("zqnu", fixed_database_answers("y"), {"/RUN"});
  EXPECT_TRUE(build.shows(0, "Enter 'Y' if /L is the default mode. y"));
  const DecodedTrailer carried = trailer_of("zqru");
  ASSERT_EQ(carried.kind, DecodedTrailer::Kind::kValid) << carried.problem;
  EXPECT_EQ(carried.defaults.run_mode, 1);
  EXPECT_TRUE(carried.defaults.fixed_database);
  EXPECT_EQ(carried.defaults.structure_cache_size, 3);
  EXPECT_EQ(carried.defaults.structure_file_name, fixed_text("SHOP.STR", 46));
  EXPECT_EQ(carried.defaults.cant_find, "Nicht gefunden:     ")
      << "the language copy's texts";

  // Its database missing: said in the copy's words, and the end.
  add_system_file();
  const testing::ProgramRun lost = run("zqru", "<dump>\nEnter\n<dump>\n");
  EXPECT_TRUE(lost.shows(0, "Nicht gefunden: SHOP.STR"));
  EXPECT_EQ(lost.screens.size(), 2u);

  ASSERT_EQ(testing::create_database(dir_.path(), "SHOP.STR", testing::demo_schema()),
            "");
  const testing::ProgramRun r = run("zqru", "<dump>\nF7\n<dump>\n");
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.screens.size(), 2u) << "leaving the database ended the program";
  EXPECT_TRUE(r.shows(0, "Choose a panel")) << "straight into the database";
  EXPECT_TRUE(r.shows(0, "Customers"));
  EXPECT_TRUE(clock_shows(r.row(0, 0), "..h")) << r.row(0, 0);
  for (const std::string& line : r.screens.back()) EXPECT_EQ(line, "");

  // Built again with another answer: 7, and the copy replaced whole.
  // A blank system file name is asked for again.
  run("zq26yu", "SHOP.STR\nEnter\n' \nEnter\nZQ.SYS\nEnter\nn\n", {"/RUN"});
  const DecodedTrailer again = trailer_of("zqru");
  ASSERT_EQ(again.kind, DecodedTrailer::Kind::kValid) << again.problem;
  EXPECT_EQ(again.defaults.structure_cache_size, 7);
  EXPECT_EQ(again.defaults.cant_find, ProgramDefaults().cant_find);
}

TEST_F(Builders, ADamagedTrailerIsRefusedAndTheProgramRunsOnItsDefaults) {
  run("zq26yu", fixed_database_answers("y"), {"/RUN"});
  ASSERT_EQ(trailer_of("zqru").kind, DecodedTrailer::Kind::kValid);
  {
    std::fstream f(program("zqru"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(-200, std::ios::end);
    f.put('#');
  }
  add_system_file();
  const testing::ProgramRun r = run("zqru", "<dump>\nEnter\n<dump>\n0\n");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_TRUE(r.shows(0, "The settings built into this program file are damaged"));
  EXPECT_TRUE(r.shows(0, "the trailer's checksum does not match."));
  // Not the fixed database (there is none to open) but the database list,
  // with the delivered clock.
  EXPECT_TRUE(r.shows(1, "There is no database in this directory."));
  EXPECT_TRUE(clock_shows(r.row(1, 0), "//:")) << r.row(1, 0);
}

TEST_F(Builders, TheBuilderRefusesADirectoryItCannotWrite) {
  const bool root = geteuid() == 0;
  if (root) {
    if (std::system(("chattr +i " + bin_ + " 2>/dev/null").c_str()) != 0) {
      GTEST_SKIP() << "the file system keeps no immutable flag";
    }
  } else {
    fs::permissions(bin_, fs::perms::owner_read | fs::perms::owner_exec);
  }
  const testing::ProgramRun r = run("zq26yu", fixed_database_answers("y"), {"/RUN"});
  if (root) std::system(("chattr -i " + bin_).c_str());
  fs::permissions(bin_, fs::perms::owner_all);
  const std::string said =
      "Error creating " + program("zqru") + ": error 5 (access denied)";
  EXPECT_TRUE(r.shows(0, said));
  EXPECT_EQ(r.exit_code, 1) << "an end on an error";
  EXPECT_NE(r.standard_error.find(said), std::string::npos)
      << "also once the screen is gone";
  EXPECT_FALSE(fs::exists(program("zqru")));
  EXPECT_FALSE(fs::exists(temporary_copy_path(program("zqru"))));
}

}  // namespace
}  // namespace zq
