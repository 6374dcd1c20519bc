// A panel whose data file has gone: the program asks what to do instead
// of creating an empty file under indexes that point at lost records.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include "tests/program_runner.h"
#include "tests/test_database.h"

namespace zq {
namespace {

constexpr char kItems[] = R"(panel 1 ITEMS.DAT "Items"
window 1 2 70 12
text
 Code  {1}
 Name  {2}
end
field 1 U6 required
field 2 A20
index 1 keys 1
index 2 keys 2 1
)";

class DataFileRecovery : public ::testing::Test {
 protected:
  // A database with two items whose data file is then removed.
  void SetUp() override {
    db_.emplace(kItems);
    ASSERT_TRUE(db_->created()) << db_->error();
    db_->work(testing::TestDatabase::typed_pairs({{"a1", "One"}, {"b2", "Two"}}) +
              "F7\nF7\n");
    ASSERT_EQ(db_->records().size(), 2u);
    ASSERT_EQ(unlink(db_->file("ITEMS.DAT").c_str()), 0);
  }
  bool data_file_exists() const {
    return access(db_->file("ITEMS.DAT").c_str(), F_OK) == 0;
  }

  std::optional<testing::TestDatabase> db_;
};

TEST_F(DataFileRecovery, EachChoiceOfTheMissingFileScreen) {
  struct Case {
    const char* choice;
    bool entered;  // the panel opens, with a new empty data file
  } cases[] = {{"0", false}, {"1", false}, {"Escape", false}, {"2", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    testing::ProgramRun r =
        db_->work("<dump>\n" + std::string(c.choice) + "\n<dump>\nF7\nF7\n");
    ASSERT_GE(r.screens.size(), 2u);
    EXPECT_TRUE(r.shows(0, "The data file of this panel cannot be found."));
    EXPECT_EQ(r.shows(1, "Code"), c.entered);
    EXPECT_EQ(data_file_exists(), c.entered);
  }
  // Started again empty: no records, and indexes that hold none.
  EXPECT_EQ(db_->records(), std::vector<std::string>{});
  EXPECT_EQ(db_->problems(), std::vector<std::string>{});
  // Typing goes on as in any empty panel.
  db_->work(testing::TestDatabase::typed_pairs({{"c3", "Three"}}) + "F7\nF7\n");
  EXPECT_EQ(db_->records(), std::vector<std::string>{"1\tC3\tThree"});
  EXPECT_EQ(db_->problems(), std::vector<std::string>{});
}

// The data file is there but holds no records (a file emptied by another
// program, say) while the indexes name two: screen 154 asks first.
TEST(DataFileRepair, EachChoiceOfTheUnusableFileScreen) {
  struct Case {
    const char* choice;
    bool entered;  // the panel opens, its indexes rebuilt from the file
  } cases[] = {{"0", false}, {"1", false}, {"2", true}, {"3", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    testing::TestDatabase db(kItems);
    ASSERT_TRUE(db.created()) << db.error();
    db.work(testing::TestDatabase::typed_pairs({{"a1", "One"}, {"b2", "Two"}}) +
            "F7\nF7\n");
    // The 32-byte header alone, its record count (3 bytes at 28) 0.
    ASSERT_EQ(truncate(db.file("ITEMS.DAT").c_str(), 32), 0);
    {
      std::fstream f(db.file("ITEMS.DAT"),
                     std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(28);
      f.write("\0\0\0", 3);
      ASSERT_TRUE(f.good());
    }
    ASSERT_NE(db.problems(), std::vector<std::string>{});
    testing::ProgramRun r =
        db.work("<dump>\n" + std::string(c.choice) + "\n<dump>\nF7\nF7\n");
    ASSERT_GE(r.screens.size(), 2u);
    EXPECT_TRUE(r.shows(0, "does not hold the records its indexes name"));
    EXPECT_EQ(r.shows(1, "Code"), c.entered);
    if (c.entered) {
      EXPECT_EQ(db.records(), std::vector<std::string>{});
      EXPECT_EQ(db.problems(), std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace zq
