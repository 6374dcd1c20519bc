// The demo's panels drawn with values of a record, against their expected
// screens.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "console/output.h"
#include "console/screen_text.h"
#include "console/status_line.h"
#include "console/windows.h"
#include "records/field_value.h"
#include "panels/panel_drawing.h"
#include "records/panel_store.h"
#include "records/record_file.h"
#include "records/record_keys.h"
#include "platform/cp437.h"
#include "platform/memory_env.h"
#include "storage/storage.h"
#include "testing/fake_console.h"
#include "tools/database_builder.h"
#include "tools/tools_test_util.h"
#include "calc/keyword_list.h"
#include "console/system_file_source.h"

namespace zq {
namespace {

using testing::test_defaults;

class PanelSnapshot : public ::testing::Test {
 protected:
  // The structure file has to be written before it can be opened by name. Only that file is opened
  // here, because the panels are drawn from definitions and from records built in memory.
  void SetUp() override {
    ASSERT_TRUE(env_.create_directory("/db"));
    create_database(env_, parse_schema(testing::demo_schema_source()), "/db/SHOP.STR",
                    test_defaults(env_));
    ASSERT_TRUE(storage_.files().open_by_name(kStructureFileNumber, "/db/SHOP.STR", 32,
                                              kModeSharedRead, FileTable::Fallback::kNone));
  }
  // Takes the 80 bytes of a screen row as code page 437 and gives UTF-8, so that expectations can
  // be written with box characters. Blanks are dropped from the right end only; a row closed by a
  // frame keeps its inner padding.
  std::string row(int r) {
    std::string text = cp437_to_utf8(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(screen_.row_text(r).data()), 80));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  // The reader captures this, so the result must not outlive the test. It copies each object's
  // bytes into a vector of its own, leaving the caller independent of the store's buffer.
  PanelDrawing drawing() {
    return {screen_, text_, windows_, national_,
            [this](uint32_t p) {
              const ObjectBuffer& b = storage_.structure_store().read(p);
              return std::vector<uint8_t>(b.data().begin(), b.data().end());
            },
            {},
            {}};
  }

  // The order of these members matters: later ones are constructed from ones declared above them,
  // and destruction runs the other way. Moving screen_ above console_, for example, would hand it
  // an object not yet constructed.
  MemoryEnv env_;
  QuietNotices notices_{env_};
  Storage storage_{env_, notices_};
  PanelStore panels_{storage_};
  NationalSettings national_;
  BreakFlag flag_;
  testing::FakeConsole console_{flag_};
  Screen screen_{console_};
  StatusLine status_{screen_, env_};
  Output output_{screen_, status_, console_};
  Windows windows_{screen_, output_, status_};
  ScreenText text_{screen_};
};

TEST_F(PanelSnapshot, CustomerPanelWithARecord) {
  PanelDefinition customers = *panels_.definition(1);
  std::vector<uint8_t> record = empty_record(customers);
  // Storing 1001 comes back as 001001, and -1234.5 further down as -1,234.50, because drawing
  // shows each value through its field's picture.
  set_field_integer(*customers.field(1), record, 1001);
  set_field_text(*customers.field(2), record, "Acme Hardware");
  set_field_text(*customers.field(4), record, "Springfield");
  ASSERT_TRUE(set_field_from_text(customers, *customers.field(6), record, "12/22/26", national_));
  set_field_decimal(*customers.field(7), record, decimal_parse("-1234.5"));
  const int lowest = draw_panel(drawing(), customers, record);
  const std::vector<std::string> expected = {
      "┌─────────────────────────────────────────────────────────────────────────────┐",
      "│Customer                                                                     │",
      "│                                                                             │",
      "│ Number    001001                                                            │",
      "│ Name      Acme Hardware                                                     │",
      "│ Street                                                                      │",
      "│ Town      Springfield                                                       │",
      "│ Phone                                                                       │",
      "│ Since     12/22/26                                                          │",
      "│ Credit      -1,234.50                                                       │",
      "│                                                                             │",
      "│ Notes                                                                       │",
      "│                                                                             │",
  };
  // Entry 0 of the list is screen row 1, hence the added one; the number printed on a failure is
  // the entry, so 3 stands for row 4.
  for (size_t r = 0; r < expected.size(); ++r) EXPECT_EQ(row(static_cast<int>(r) + 1), expected[r]) << r;
  EXPECT_EQ(row(18), "│ Orders  ░                                                                   │");
  EXPECT_EQ(lowest, 18);
  // Field areas carry the field attribute; the panel text its own.
  EXPECT_EQ(screen_.cell(4, 12).attr, customers.u8(PanelDefinition::kFieldAttributeAt));
  EXPECT_EQ(screen_.cell(4, 2).attr, customers.u8(PanelDefinition::kTextAttributeAt));
  EXPECT_EQ(screen_.cell(2, 2).attr, 0x0F) << "bold title";
}

// The diamond is drawn directly before the linked value's first digit, and the value keeps its
// leading zeros.
TEST_F(PanelSnapshot, LinkedFieldsShowTheirDiamond) {
  PanelDefinition orders = *panels_.definition(3);
  std::vector<uint8_t> record = empty_record(orders);
  set_field_integer(*orders.field(2), record, 1001);
  draw_panel(drawing(), orders, record);
  EXPECT_EQ(row(5), "│ Customer     ♦001001                                                        │");
}

TEST_F(PanelSnapshot, HiddenFieldsAreStoredAndIndexedButNotDrawn) {
  ASSERT_TRUE(env_.create_directory("/db2"));
  create_database(env_, parse_schema(R"(panel 1 CODES.DAT
window 1 1 40 5
field 1 U6 at 1 1
field 2 A8 hidden at 1 2
index 1 keys 2
record 1 "SHOWN" 2 "secret"
)"),
                  "/db2/CODES.STR", test_defaults(env_));
  // storage_ already holds SHOP.STR under the structure file number, so the second database gets a
  // Storage of its own over the same env_.
  QuietNotices notices(env_);
  Storage storage(env_, notices);
  ASSERT_TRUE(storage.files().open_by_name(kStructureFileNumber, "/db2/CODES.STR", 32,
                                           kModeSharedRead, FileTable::Fallback::kNone));
  ASSERT_TRUE(storage.files().open_by_name(kIndexFileNumber, "/db2/CODES.IND", 0, kModeSharedRead,
                                           FileTable::Fallback::kNone));
  PanelStore panels(storage);
  const PanelDefinition codes = *panels.definition(1);
  RecordFile file(storage, codes, "/db2/CODES.DAT", kModeSharedRead);
  const std::vector<uint8_t> record = file.read(1);
  // Field 1 takes the first 6 bytes, so the hidden field starts at offset 6, where its 8
  // characters hold secret and two blanks.
  EXPECT_EQ(std::string(record.begin() + 6, record.end()), "secret  ") << "stored";

  const PanelDrawing d{screen_, text_, windows_, national_, [](uint32_t) { return std::vector<uint8_t>{}; },
                       {}, {}};
  draw_panel(d, codes, record);
  // The window is 40 columns wide inside its frame: one blank, the 5 letters of SHOWN and 34
  // blanks.
  EXPECT_EQ(row(2), "│ SHOWN" + std::string(34, ' ') + "│");
  EXPECT_EQ(row(3), "│" + std::string(40, ' ') + "│") << "not drawn";

  const CharacterTable& collating = test_defaults(env_).tables.collating;
  const CharacterTable upper = NationalSettings::default_upper_case_table();
  const Collation collation(collating, upper);
  PanelIndexes indexes(storage, panels, collation);
  // The panel and its file are handed over first, then an index is selected, and only then does
  // find_prefix search it.
  indexes.use(codes, file);
  ASSERT_TRUE(indexes.select(1));
  KeyBuffer key;
  // The key is built from the whole record, so the hidden value is part of it even though drawing
  // skipped it.
  indexes.key_of(1, record, key);
  EXPECT_EQ(indexes.find_prefix(key).record, 1u) << "indexed by its hidden value";
}

}  // namespace
}  // namespace zq
