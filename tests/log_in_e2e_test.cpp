// The log-in of a database through the real program: the dialog, typed
// and command-line passwords, their tries, case, and an unusable log-in
// panel.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/temp_dir.h"
#include "tests/program_runner.h"

namespace zq {
namespace {

// The users: ADA's password is "secret", which the comparison takes in
// upper case; NOPE has none.
constexpr char kUsers[] = R"(login 1
panel 1 USERS.DAT "Users of the club"
field 1 U10 at 0 0
field 2 A10 at 0 1
field 3 G99 at 0 2
index 1 keys 1
record 1 "ADA" 2 "secret" 3 "4"
record 1 "NOPE"
)";

class LogInTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(testing::create_database(dir_.path(), "CLUB.STR", kUsers), ""); }
  // Opens the database from the list and plays `keys`; <dump> the
  // screen, F7 at the end leaves whatever is shown.
  testing::ProgramRun open(const std::string& keys, std::vector<std::string> args = {}) {
    args.insert(args.begin(), "/D=" + dir_.path());
    return testing::run_program(testing::built_program("zq26yu"), args, "Enter\n" + keys,
                                dir_.path());
  }
  static bool at_panel_menu(const testing::ProgramRun& r, size_t n) {
    return r.shows(n, "Users of the club");
  }
  static bool at_database_list(const testing::ProgramRun& r, size_t n) {
    return r.shows(n, "Directory:") && !at_panel_menu(r, n);
  }
  testing::TempDir dir_;
};

TEST_F(LogInTest, TypedNameAndPasswordOpenTheDatabase) {
  testing::ProgramRun r = open("<dump>\nada\nEnter\nSECR\n<dump>\nET\nEnter\n<dump>\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 3u);
  EXPECT_TRUE(r.shows(0, "User name:")) << "the dialog";
  EXPECT_TRUE(r.row(1, 5).find("ada") != std::string::npos) << r.row(1, 5);
  EXPECT_TRUE(r.shows(1, "Password:"));
  EXPECT_FALSE(r.shows(1, "SECR")) << "the password is not shown";
  EXPECT_TRUE(at_panel_menu(r, 2));
}

TEST_F(LogInTest, TriesAndCase) {
  struct Case {
    const char* keys;
    bool opens;
    const char* why;
  };
  const Case cases[] = {
      {"ADA\nEnter\nx\nEnter\ny\nEnter\nz\nEnter\n", false, "three wrong passwords"},
      {"ADA\nEnter\nx\nEnter\ny\nEnter\nSECRET\nEnter\n", true, "the third try counts"},
      {"ADA\nEnter\nsecret\nEnter\nsecret\nEnter\nsecret\nEnter\n", false,
       "a typed lower-case password does not match"},
      {"EVE\nEnter\nSECRET\nEnter\n", false, "an unknown user"},
      {"NOPE\nEnter\nSECRET\nEnter\n", false, "a user without a password"},
      {"Enter\nSECRET\nEnter\n", false, "no name"},
  };
  for (const Case& c : cases) {
    testing::ProgramRun r = open(std::string(c.keys) + "<dump>\nF7\nF7\n");
    ASSERT_FALSE(r.screens.empty()) << c.why;
    const size_t last = r.screens.size() - 2;
    EXPECT_EQ(at_panel_menu(r, last), c.opens) << c.why;
    if (!c.opens) {
      EXPECT_TRUE(at_database_list(r, last)) << c.why << ": back at the list";
    }
  }
}

TEST_F(LogInTest, ThePasswordOfTheCommandLineHasOneTryAndNoDialog) {
  testing::ProgramRun wrong = open("<dump>\nF7\n", {"/U=ada:wrong"});
  ASSERT_FALSE(wrong.screens.empty());
  EXPECT_FALSE(wrong.shows(0, "User name:"));
  EXPECT_TRUE(at_database_list(wrong, 0)) << "refused after one try";

  // Converted to upper case at the open, it matches the stored one.
  testing::ProgramRun right = open("<dump>\nF7\nF7\n", {"/U=ada:secret"});
  ASSERT_FALSE(right.screens.empty());
  EXPECT_TRUE(at_panel_menu(right, 0));
}

TEST_F(LogInTest, WhatWasTypedServesOneAttempt) {
  // An unknown name, then the database opened again from the list: the
  // dialog comes back and a known user gets in.
  testing::ProgramRun r = open("EVE\nEnter\nSECRET\nEnter\n<dump>\nEnter\n<dump>\n"
                               "ADA\nEnter\nSECRET\nEnter\n<dump>\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 3u);
  EXPECT_TRUE(at_database_list(r, 0)) << "the unknown user is refused";
  EXPECT_TRUE(r.shows(1, "User name:")) << "the dialog again, not the last name taken as given";
  EXPECT_TRUE(at_panel_menu(r, 2));

  // After a log-in the next opening asks again: the typed password is
  // not taken as if it came from /U.
  r = open("ADA\nEnter\nSECRET\nEnter\n<dump>\nF7\n<dump>\nEnter\n<dump>\nF7\nF7\n");
  ASSERT_GE(r.screens.size(), 3u);
  EXPECT_TRUE(at_panel_menu(r, 0));
  EXPECT_TRUE(at_database_list(r, 1));
  EXPECT_TRUE(r.shows(2, "User name:"));
  EXPECT_FALSE(at_panel_menu(r, 2));
}

TEST_F(LogInTest, AMissingUserFileIsAnnouncedAndKeepsTheDatabaseClosed) {
  std::filesystem::remove(dir_.file("USERS.DAT"));
  testing::ProgramRun r = open("<dump>\nx\n<dump>\nF7\n");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_TRUE(r.shows(0, "The data file of the log-in panel is missing"));
  EXPECT_TRUE(at_database_list(r, 1));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("USERS.DAT"))) << "not created by the look-up";
}

}  // namespace
}  // namespace zq
