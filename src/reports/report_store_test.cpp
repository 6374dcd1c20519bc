/*
 * Tests the report store on a structure file in memory. The fixture builds an empty file, the
 * tests create, save and remove reports through the store, and the results are checked from two
 * sides: read back through the store, and byte by byte at fixed offsets of the stored definition,
 * so that a mistake made alike in writing and reading still shows. Several tests finish with a
 * check of the whole object store.
 */
#include "reports/report_store.h"

#include <gtest/gtest.h>

#include "platform/coding.h"
#include "platform/memory_env.h"
#include "storage/object_store_check.h"
#include "storage/recording_notices.h"
#include "storage/storage.h"
#include "storage/storage_test_util.h"

namespace zq {
namespace {

class ReportStoreTest : public ::testing::Test {
 protected:
  ReportStoreTest() {
    storage_.files().register_file(kStructureFileNumber, "/db.str", 32);
    EXPECT_TRUE(storage_.files().open(kStructureFileNumber));
    structure().initialize();
    // The root table must be stored first. It is all zero, so no report list exists yet and the
    // first create() also has to make one.
    structure().store(std::vector<uint8_t>(ObjectStore::kRootTableBytes, 0));
  }
  ObjectStore& structure() { return storage_.structure_store(); }
  // Byte `offset` of report n's definition, read from the file itself.
  uint8_t stored_byte(int n, uint32_t offset) {
    std::array<uint8_t, 1> b{};
    // Looked up anew on each call, as a save may move the definition.
    const uint32_t p = structure().array_get(n, ReportStore::kReportListRoot);
    storage_.cache().read_bytes(structure().file(),
                                ObjectStore::definition_position(p, offset), b);
    return b[0];
  }
  uint32_t stored_u24(int n, uint32_t offset) {
    // Lowest byte first: 0x34, 0x12, 0x00 give 0x1234.
    return stored_byte(n, offset) | stored_byte(n, offset + 1) << 8 |
           stored_byte(n, offset + 2) << 16;
  }
  void expect_sound() {
    for (const std::string& p : check_object_store(structure()).problems)
      ADD_FAILURE() << p;
  }

  MemoryEnv env_;
  RecordingNotices notices_;
  // The order of the members matters: the storage is built from the two above it, and the report
  // store below from the storage.
  Storage storage_{env_, notices_};
  ReportStore reports_{structure()};
};

TEST_F(ReportStoreTest, ANewReportHasTheDefaultsAtTheirOffsets) {
  EXPECT_EQ(reports_.create(4), 1);
  EXPECT_EQ(stored_byte(1, 3), 4) << "panel";
  EXPECT_EQ(stored_byte(1, 16), 0) << "kind 0";
  EXPECT_EQ(stored_byte(1, 21), 1) << "the screen";
  EXPECT_EQ(stored_byte(1, 30), 0) << "no printer port yet";
  const ObjectBuffer& name = structure().read(stored_u24(1, 5));
  // The length byte counts 10 characters; the escape ends at N, which is no hex digit.
  EXPECT_EQ(std::string(name.data().begin(), name.data().end()), "\x0aNew Report");
  EXPECT_EQ(stored_u24(1, 8), 0u) << "no body";
  EXPECT_EQ(reports_.name_of(1), "New Report");
  expect_sound();
}

TEST_F(ReportStoreTest, SavedFieldsComeBackAndOldItemsAreFreed) {
  reports_.create(1);
  LoadedReport r = reports_.load(1);
  ReportDefinition& d = r.definition;
  d.set_left_margin(5);
  d.set_order_index(2);
  d.set_top_margin(3);
  d.set_kind_flags(0x95);  // kind 5, raw file, blank after a record
  d.set_page_length(600);
  d.set_page_gap(0);
  d.set_destination_flags(0xBE);
  d.set_separator(1, ';');
  d.set_separator(2, '"');
  d.set_printer_port(7);
  r.name = "Customers";
  r.file_name = "CUST.TXT";
  // The stream holds a 0 byte, so it comes back whole only if its length is taken from the object.
  r.body = {3, 'a', 'b', 'c', 255, 0};
  reports_.save(1, r);
  EXPECT_EQ(stored_byte(1, 11), 5);
  EXPECT_EQ(stored_byte(1, 12), 2);
  EXPECT_EQ(stored_byte(1, 15), 3);
  EXPECT_EQ(stored_byte(1, 16), 0x95);
  // 600 is 2 * 256 + 88, so 88 is at offset 17 and 2 at offset 18.
  EXPECT_EQ(stored_byte(1, 17) | stored_byte(1, 18) << 8, 600);
  EXPECT_EQ(stored_byte(1, 21), 0xBE);
  EXPECT_EQ(stored_byte(1, 22), ';');
  EXPECT_EQ(stored_byte(1, 23), '"');
  EXPECT_EQ(stored_byte(1, 30), 7);
  const LoadedReport back = reports_.load(1);
  EXPECT_EQ(back.definition, r.definition);
  EXPECT_EQ(back.name, "Customers");
  EXPECT_EQ(back.file_name, "CUST.TXT");
  EXPECT_EQ(back.body, r.body);
  // Saving new items a second time leaves no old ones behind.
  const uint32_t before = structure().file().count;
  LoadedReport again = back;
  again.name = "Clients";
  // The first save replaces the name alone; the second finds the items unchanged and keeps their
  // pointers.
  reports_.save(1, again);
  reports_.save(1, again);
  EXPECT_EQ(structure().file().count, before);
  expect_sound();
}

TEST_F(ReportStoreTest, TheSelectionIsAnItemOfItsOwn) {
  reports_.create(1);
  LoadedReport r = reports_.load(1);
  EXPECT_TRUE(r.selection.empty());
  EXPECT_EQ(stored_u24(1, 27), 0u);
  const std::vector<uint8_t> first = {1, 1, 0, 1, 2, 1, 0, 1, 'a'};
  r.selection = first;
  reports_.save(1, r);
  const uint32_t item = stored_u24(1, 27);
  ASSERT_NE(item, 0u);
  const ObjectBuffer& b = structure().read(item);
  EXPECT_EQ(std::vector<uint8_t>(b.data().begin(), b.data().end()), first);
  EXPECT_EQ(reports_.load(1).selection, first);
  // A changed selection replaces the item; the old one is freed (once
  // the new one is stored, so the file may grow by the first).
  auto change_to = [&](char c) {
    LoadedReport again = reports_.load(1);
    again.selection.back() = static_cast<uint8_t>(c);
    reports_.save(1, again);
  };
  change_to('b');
  // Measured after one change, so that the later ones can use the room the freed item left.
  const uint32_t before = structure().file().count;
  change_to('c');
  change_to('d');
  EXPECT_EQ(structure().file().count, before);
  EXPECT_EQ(reports_.load(1).selection.back(), 'd');
  // Taken away: no item.
  LoadedReport none = reports_.load(1);
  none.selection.clear();
  reports_.save(1, none);
  EXPECT_EQ(stored_u24(1, 27), 0u);
  EXPECT_TRUE(reports_.load(1).selection.empty());
  expect_sound();
}

TEST_F(ReportStoreTest, DeletingMovesTheLaterReportsDownButNeverTheFirst) {
  // The panel is the number a report was created with, so panel_of(3) = 4 below shows that the
  // definition moved along with the name.
  for (int i = 1; i <= 4; ++i) {
    const int n = reports_.create(i);
    LoadedReport r = reports_.load(n);
    r.name = "R" + std::to_string(i);
    reports_.save(n, r);
  }
  EXPECT_FALSE(reports_.remove(1));
  EXPECT_TRUE(reports_.remove(2));
  ASSERT_EQ(reports_.count(), 3);
  EXPECT_EQ(reports_.name_of(1), "R1");
  EXPECT_EQ(reports_.name_of(2), "R3");
  EXPECT_EQ(reports_.name_of(3), "R4");
  EXPECT_EQ(reports_.panel_of(3), 4);
  EXPECT_EQ(reports_.create(9), 4) << "a new report goes after the others";
  expect_sound();
}

TEST_F(ReportStoreTest, ADamagedDefinitionIsError187) {
  // The list is built by hand, to put objects into it that save() did not write.
  const uint32_t list =
      structure().store(std::vector<uint8_t>(ReportStore::kEmptyListBytes, 0));
  structure().root_set(list, ReportStore::kReportListRoot);
  structure().array_set(structure().store(std::vector<uint8_t>(10, 0)), 1,
                        ReportStore::kReportListRoot);
  EXPECT_EQ(abort_of([&] { reports_.load(1); }).number(), 187) << "too short";
  // Longer than the object above, so that the kind is what gets it refused. Index 14 is offset 16
  // because definition offsets start two bytes ahead of the data.
  std::vector<uint8_t> bad(29, 0);
  bad[14] = 9;  // definition offset 16: kind 9
  structure().array_set(structure().store(bad), 2, ReportStore::kReportListRoot);
  EXPECT_EQ(abort_of([&] { reports_.load(2); }).number(), 187) << "no such kind";
}

TEST_F(ReportStoreTest, TheUseCountStaysWithinAByte) {
  reports_.set_use_count(300);
  EXPECT_EQ(reports_.use_count(), 255);
  // -1 would wrap to 255 in a bare byte, so reading 0 shows that the lower limit holds.
  reports_.set_use_count(-1);
  EXPECT_EQ(reports_.use_count(), 0);
}

}  // namespace
}  // namespace zq
