/*
 * Runs the panel cache inside a real Storage on an in-memory environment, with a structure file
 * that holds five small panels and a cache limited to three. The tests check how much of a
 * definition is loaded, which entry gives way when the cache is full, what happens to data file
 * descriptors, and that absent panels yield 0. Chunk sizes and counts from the heap show that
 * memory is given back.
 */
#include "storage/panel_cache.h"

#include <gtest/gtest.h>

#include "platform/coding.h"
#include "platform/memory_env.h"
#include "storage/recording_notices.h"
#include "storage/storage.h"
#include "storage/structure_file.h"

namespace zq {
namespace {

// The descriptor offset lies inside the definition, so a partial load (60 bytes) and a whole one
// (100) can be told apart by chunk size.
constexpr int kDefinitionBytes = 100;
constexpr int kDescriptorsAt = 60;

class PanelCacheTest : public ::testing::Test {
 protected:
  PanelCacheTest() {
    EXPECT_TRUE(env_.create_directory("/db"));
    // Three entries for five panels, so the fourth distinct fetch already has to evict.
    storage_ = std::make_unique<Storage>(env_, notices_,
                                         StorageOptions{.loaded_panels = 3});
    storage_->files().register_file(kStructureFileNumber, "/db/shop.str", 32);
    // The structure file must be open before the new structure and the panels are written into it.
    EXPECT_TRUE(storage_->files().open(kStructureFileNumber));
    write_new_structure(store(), NewDatabaseTables{});
    for (int panel = 1; panel <= 5; ++panel) add_panel(panel);
  }

  ObjectStore& store() { return storage_->structure_store(); }

  // A definition whose bytes after its header are the panel number; its
  // offset 0 is the object's size word.
  void add_panel(int panel) {
    const std::string name = "SHOP" + std::to_string(panel) + ".DAT";
    std::vector<uint8_t> counted(name.size() + 2, 0);  // length, name, 0
    counted[0] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), counted.begin() + 1);
    const uint32_t name_object = store().store(counted);
    // Filling with the panel number lets a test recognise a definition by a byte that no header
    // field overwrites.
    std::vector<uint8_t> d(kDefinitionBytes, static_cast<uint8_t>(panel));
    // The size word counts the bytes after itself, hence the subtraction.
    put_u16(d.data(), kDefinitionBytes - ObjectStore::kSizeWordBytes);
    d[3] = static_cast<uint8_t>(panel);
    put_u16(d.data() + PanelCache::kRecordLengthAt, static_cast<uint16_t>(10 * panel));
    put_u24(d.data() + PanelCache::kDataFileNameAt, name_object);
    put_u16(d.data() + PanelCache::kDescriptorAreaAt, kDescriptorsAt);
    store().array_set(store().store_definition(d), panel, PanelCache::kPanelListRoot);
  }

  MemoryEnv env_;
  RecordingNotices notices_;
  std::unique_ptr<Storage> storage_;
};

TEST_F(PanelCacheTest, LoadsTheEditedPanelWholeAndOthersUpToTheirDescriptors) {
  PanelCache& panels = storage_->panels();
  ChunkHeap& heap = storage_->heap();
  const uint16_t two = panels.fetch(2);
  ASSERT_NE(two, 0);
  EXPECT_EQ(heap.size(two), kDescriptorsAt);
  // Offset 50 lies behind the header fields and before the cut at 60, so it still holds the
  // filler.
  EXPECT_EQ(heap.chunk(two)[50], 2);
  const uint16_t three = panels.fetch(3, /*edited_panel=*/3);
  EXPECT_EQ(heap.size(three), kDefinitionBytes);

  // The data file got a descriptor beside the structure file.
  FileTable& files = storage_->files();
  ASSERT_TRUE(files.is_registered(data_file_number(2)));
  EXPECT_EQ(files.at(data_file_number(2)).name, "/db/SHOP2.DAT");
  // add_panel stores ten times the panel number, so panel 2 gives 20.
  EXPECT_EQ(files.at(data_file_number(2)).record_length, 20);
  EXPECT_FALSE(files.is_open(data_file_number(2)));

  EXPECT_EQ(panels.fetch(2), two) << "a hit uses the loaded chunk";
  EXPECT_EQ(panels.panels(), (std::vector<int>{3, 2}));
  // Asked for as the edited panel, a partly loaded one is read again whole.
  const uint16_t whole = panels.fetch(2, 2);
  EXPECT_EQ(storage_->heap().size(whole), kDefinitionBytes);
}

TEST_F(PanelCacheTest, EvictsTheLeastRecentlyUsedPanelWhenFull) {
  PanelCache& panels = storage_->panels();
  FileTable& files = storage_->files();
  panels.fetch(1);
  panels.fetch(2);
  panels.fetch(3);
  // Opening the file of panel 2 makes its eviction differ from that of panel 3, whose file stays
  // closed.
  ASSERT_TRUE(files.open(data_file_number(2)));
  // The order goes from 1, 2, 3 to 2, 3, 1, which leaves panel 2 next to be evicted.
  panels.fetch(1);  // 1 becomes the most recent
  const int chunks = storage_->heap().chunks_in_use();
  panels.fetch(4);  // evicts 2: its data file is open and stays
  EXPECT_EQ(panels.panels(), (std::vector<int>{3, 1, 4}));
  // One chunk was freed and one allocated, so the count is unchanged.
  EXPECT_EQ(storage_->heap().chunks_in_use(), chunks);
  EXPECT_TRUE(files.is_registered(data_file_number(2)));
  panels.fetch(5);  // evicts 3: its descriptor goes too
  EXPECT_FALSE(files.is_registered(data_file_number(3)));
  EXPECT_EQ(panels.size(), 3);

  // The current panel loses its definition like the others but keeps its descriptor; the file of
  // panel 2 is released although it is open.
  panels.clear(/*current_panel=*/4);
  EXPECT_EQ(panels.size(), 0);
  EXPECT_EQ(storage_->heap().chunks_in_use(), 0);
  EXPECT_TRUE(files.is_registered(data_file_number(4)));
  EXPECT_FALSE(files.is_registered(data_file_number(2)));
}

TEST_F(PanelCacheTest, MissingAndDeletedPanelsAreNotFound) {
  PanelCache& panels = storage_->panels();
  EXPECT_EQ(panels.fetch(9), 0);
  // Panel 1 has not been fetched yet, so the next fetch has to look at the changed list element
  // and not at a loaded entry.
  store().array_set(ObjectStore::kDeletedElement | 3, 1, PanelCache::kPanelListRoot);
  EXPECT_EQ(panels.fetch(1), 0);
  // A failed fetch adds no entry.
  EXPECT_EQ(panels.size(), 0);
}

}  // namespace
}  // namespace zq
