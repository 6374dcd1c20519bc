/*
 * Checks how headers are classified, what a new structure file contains and which files the
 * upgrade changes, all in an in-memory Env. The creation test writes through one Storage and reads
 * back through another, so it sees what reached the file and not what a cache still holds. The
 * upgrade test looks at both the returned value and the bytes left in the file.
 */
#include "storage/structure_file.h"

#include <gtest/gtest.h>

#include "platform/memory_env.h"
#include "storage/object_store_check.h"
#include "storage/recording_notices.h"
#include "storage/storage.h"

namespace zq {
namespace {

// Starts from the real signature and changes only bytes 10 and 11, so the version alone decides
// the result.
std::vector<uint8_t> header_with(uint8_t major, uint8_t minor) {
  std::vector<uint8_t> h(kStructureSignature.begin(), kStructureSignature.end());
  h[10] = major;
  h[11] = minor;
  return h;
}

TEST(StructureFile, HeaderCheckAcceptsMinorVersionsOneToFour) {
  struct Case {
    std::vector<uint8_t> header;
    HeaderCheck expected;
  };
  std::vector<uint8_t> wrong_type = header_with(1, 3);
  // Byte 9 is the last one the signature loop compares, so this case catches a loop that ends too
  // early.
  wrong_type[9] = 2;
  std::vector<uint8_t> first_byte_free = header_with(1, 3);
  first_byte_free[0] = 0;  // byte 0 is not compared
  // Minor versions 0 and 5 lie just outside the accepted range, and the last header has 11 bytes,
  // one too few to hold a minor version.
  const Case cases[] = {
      {header_with(1, 0), HeaderCheck::kNotStructureFile},
      {header_with(1, 1), HeaderCheck::kNeedsUpgrade},
      {header_with(1, 2), HeaderCheck::kNeedsUpgrade},
      {header_with(1, 3), HeaderCheck::kCurrent},
      {header_with(1, 4), HeaderCheck::kCurrent},
      {header_with(1, 5), HeaderCheck::kNotStructureFile},
      {header_with(2, 3), HeaderCheck::kNotStructureFile},
      {wrong_type, HeaderCheck::kNotStructureFile},
      {first_byte_free, HeaderCheck::kCurrent},
      {std::vector<uint8_t>(kStructureSignature.begin(), kStructureSignature.begin() + 11),
       HeaderCheck::kNotStructureFile},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_structure_header(c.header), c.expected)
        << int(c.header.size() > 11 ? c.header[11] : -1);
  }
}

TEST(StructureFile, NewFileHoldsTheSignatureRootsAndTables) {
  MemoryEnv env;
  RecordingNotices notices;
  NewDatabaseTables tables;
  // The values fall from 255, so the first byte read back below cannot match a table left at zero.
  for (int i = 0; i < 256; ++i) tables.collating[i] = static_cast<uint8_t>(255 - i);
  tables.settings[5] = ',';
  tables.printer_table.fill('p');
  {
    Storage s(env, notices);
    s.files().register_file(kStructureFileNumber, "/shop.str", 32);
    ASSERT_TRUE(s.files().open(kStructureFileNumber, kModeExclusiveReadWrite));
    write_new_structure(s.structure_store(), tables);
    // Closing has to bring the cached blocks to the file, because destroying a Storage drops what
    // was not flushed.
    s.files().close(kStructureFileNumber);
  }
  const std::vector<uint8_t> disk = env.contents("/shop.str");
  EXPECT_EQ(check_structure_header(disk), HeaderCheck::kCurrent);
  EXPECT_TRUE(std::equal(kStructureSignature.begin(), kStructureSignature.end(),
                         disk.begin()));

  Storage s(env, notices);
  s.files().register_file(kStructureFileNumber, "/shop.str", 32);
  ASSERT_TRUE(s.files().open(kStructureFileNumber));
  ObjectStore& store = s.structure_store();
  EXPECT_EQ(store.object_size(3), ObjectStore::kRootTableBytes) << "the root table";
  EXPECT_EQ(store.object_size(store.root_get(4)), 57);
  // The panel list starts empty: element 1 under root 4 reads as 0.
  EXPECT_EQ(store.array_get(1, 4), 0u);
  EXPECT_EQ(store.object_size(store.root_get(3)), 28);
  const uint16_t sizes[] = {256, 256, 35, 26, 37, 28};
  for (int element = 1; element <= 6; ++element) {
    EXPECT_EQ(store.object_size(store.array_get(element, 3)), sizes[element - 1]);
  }
  // The first element after the six tables was not set and reads as 0.
  EXPECT_EQ(store.array_get(7, 3), 0u);
  EXPECT_EQ(store.read(store.array_get(1, 3)).data()[0], 255);
  EXPECT_EQ(store.read(store.array_get(6, 3)).data()[5], ',');
  EXPECT_EQ(store.read(store.array_get(1, 2)).data()[100], 'p');
  EXPECT_EQ(store.root_get(7), 0u) << "the report list comes with the first report";
  EXPECT_TRUE(check_object_store(store).ok());
}

TEST(StructureFile, OldMinorVersionsAreUpgradedWhenTheFileIsFree) {
  MemoryEnv env;
  RecordingNotices notices;
  // ASSERT_TRUE leaves only this lambda when it fails, not the whole test.
  auto write_file = [&](const std::string& path, uint8_t minor) {
    auto f = env.open_file(path, {Access::kReadWrite, Sharing::kDenyNone,
                                  Disposition::kCreateAlways, false});
    std::vector<uint8_t> h = header_with(1, minor);
    h.resize(512, 0);
    ASSERT_TRUE((*f)->write(h));
  };
  write_file("/v2.str", 2);
  write_file("/v3.str", 3);
  write_file("/v5.str", 5);

  EXPECT_TRUE(upgrade_structure_signature(env, "/v2.str", notices).value());
  EXPECT_EQ(env.contents("/v2.str")[11], 3);
  EXPECT_EQ(notices.count(StorageNotices::kUpgradeMessage), 1);
  // 250 units of 10 ms make the 2.5 seconds the notice stays.
  EXPECT_EQ(notices.paused_units, 250);
  EXPECT_FALSE(upgrade_structure_signature(env, "/v3.str", notices).value());
  // An unknown minor version has to be left as it is, not written back to 3.
  EXPECT_FALSE(upgrade_structure_signature(env, "/v5.str", notices).value());
  EXPECT_EQ(env.contents("/v5.str")[11], 5);

  write_file("/v1.str", 1);
  // This handle must stay open during the next call: even a shared reader makes the exclusive open
  // fail, which counts as nothing to do.
  auto other = env.open_file("/v1.str", OpenOptions::from_dos_mode(kModeSharedRead));
  ASSERT_TRUE(other);
  EXPECT_FALSE(upgrade_structure_signature(env, "/v1.str", notices).value())
      << "another station has it open";
  EXPECT_EQ(env.contents("/v1.str")[11], 1);
  // A missing file, unlike a busy one, comes back as an error with its DOS code.
  EXPECT_EQ(upgrade_structure_signature(env, "/none.str", notices).dos_code(),
            kDosFileNotFound);
}

}  // namespace
}  // namespace zq
