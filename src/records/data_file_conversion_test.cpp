/*
 * Checks the change of a record layout, first on a single ten-byte record and then on a panel of
 * 10000 records with two indexes in a memory file system. The fixture keeps a model of the records
 * it appended; tests commit a changed definition, open the panel again and compare records and
 * index order with that model. An interruption is played by a progress callback that throws in the
 * middle of the work. The files as they then stand are copied to a second station, whose opening
 * of the panel must finish or drop the change.
 */
#include "records/data_file_conversion.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/control.h"
#include "records/record_changes_test_fixture.h"
#include "records/record_conversion.h"

namespace zq {
namespace {

using testing::Item;
using testing::RecordWork;

// Stands for the program being killed: nothing after it runs.
struct Killed : std::runtime_error {
  Killed() : std::runtime_error("killed") {}
};

// Keeps the last count reported for each kind of work and can throw at a chosen one; a limit of 0
// never throws. The limits are compared with >= because reports come every 256 records: a limit of
// 5000 is never reported itself and takes effect at 5120.
class CountingProgress final : public ConversionProgress {
 public:
  void converted(uint32_t done, uint32_t total) override {
    last_converted = done;
    EXPECT_LE(done, total);
    if (kill_converting_at != 0 && done >= kill_converting_at) throw Killed();
  }
  void indexed(int index, uint32_t done, uint32_t total) override {
    (void)index;
    last_indexed = done;
    EXPECT_LE(done, total);
    if (kill_indexing_at != 0 && done >= kill_indexing_at) throw Killed();
  }
  uint32_t kill_converting_at = 0;
  uint32_t kill_indexing_at = 0;
  uint32_t last_converted = 0;
  uint32_t last_indexed = 0;
};

// Records byte by byte, before and after a change of the layout made on
// a panel of a text "A4" (field 1) and a number "G-ZZ9.99" (field 2).
TEST(RecordConversionTest, ValuesFollowTheirFields) {
  NationalSettings national;
  PanelDefinition before = PanelDefinition::new_panel(1, 0);
  ASSERT_EQ(add_field_from_picture(before, "A4", 0, 0, false, national), 1);
  ASSERT_EQ(add_field_from_picture(before, "G-ZZ9.99", 0, 1, false, national), 2);
  // "AB  " and 123.45 (12345 with 2 implied decimals), 2 bytes of padding
  // up to the least record length.
  const std::vector<uint8_t> record = {'A',  'B',  ' ',  ' ', 0x39,
                                       0x30, 0x00, 0x00, 0,   0};
  // Each edit is applied to its own copy of `before`, so the cases do not build on one another;
  // the member `after` holds the expected bytes of the converted record.
  struct Case {
    const char* change;
    std::function<void(PanelDefinition&)> edit;
    std::vector<uint8_t> after;
  };
  const Case cases[] = {
      {"more decimals scale the number",
       [&](PanelDefinition& d) {
         ASSERT_EQ(change_picture(d, 2, "G-ZZ9.999", true, national), 0);
       },
       {'A', 'B', ' ', ' ', 0x3A, 0xE2, 0x01, 0x00, 0, 0}},  // 123450
      {"fewer decimals round the number",
       [&](PanelDefinition& d) {
         // 123.45 with one decimal is 123.5, stored as 1235: the half is rounded up, not cut to
         // 1234.
         ASSERT_EQ(change_picture(d, 2, "G-ZZZ9.9", true, national), 0);
       },
       {'A', 'B', ' ', ' ', 0xD3, 0x04, 0x00, 0x00, 0, 0}},  // 1235
      {"a wider text moves the number",
       [&](PanelDefinition& d) {
         // Six bytes of text and four of number fill the ten-byte minimum exactly, so the two
         // bytes of padding are gone.
         ASSERT_EQ(change_picture(d, 1, "A6", false, national), 0);
       },
       {'A', 'B', ' ', ' ', ' ', ' ', 0x39, 0x30, 0x00, 0x00}},
      {"a narrower text is cut",
       [&](PanelDefinition& d) {
         ASSERT_EQ(change_picture(d, 1, "A1", false, national), 0);
       },
       {'A', 0x39, 0x30, 0x00, 0x00, 0, 0, 0, 0, 0}},
      {"a new field starts empty",
       [&](PanelDefinition& d) {
         // The fields now take 4 + 4 + 3 = 11 bytes, past the minimum, so no padding follows. The
         // new text field is filled with blanks, not zeros.
         ASSERT_EQ(add_field_from_picture(d, "A3", 0, 2, false, national), 3);
       },
       {'A', 'B', ' ', ' ', 0x39, 0x30, 0x00, 0x00, ' ', ' ', ' '}},
      {"a removed field leaves nothing behind",
       [&](PanelDefinition& d) {
         d.remove_field(1);
         d.lay_out_record();
       },
       {0x39, 0x30, 0x00, 0x00, 0, 0, 0, 0, 0, 0}},
      {"a text become a number starts empty",
       [&](PanelDefinition& d) {
         // The old text is not read as a number: its four bytes become zero, while the second
         // field keeps its value and its offset.
         ASSERT_EQ(change_picture(d, 1, "G9999", false, national), 0);
       },
       {0, 0, 0, 0, 0x39, 0x30, 0x00, 0x00, 0, 0}},
  };
  for (const Case& c : cases) {
    PanelDefinition after = before;
    c.edit(after);
    RecordConversion conversion(before, after);
    EXPECT_TRUE(conversion.changes_records()) << c.change;
    EXPECT_EQ(conversion.convert(record), c.after) << c.change;
    // finish_interrupted() tells by the fingerprint whether a side file belongs to the stored
    // definition. Were it equal for two layouts, records converted for a definition that was never
    // stored could replace the data file.
    EXPECT_NE(layout_fingerprint(before), layout_fingerprint(after)) << c.change;
  }
  // A new description or a moved field leaves the records alone.
  PanelDefinition same = before;
  ASSERT_TRUE(same.set_property(1, kDescriptionProperty, std::vector<uint8_t>{'x'}));
  EXPECT_FALSE(RecordConversion(before, same).changes_records());
  EXPECT_EQ(layout_fingerprint(before), layout_fingerprint(same));
}

// Record n of the data file corresponds to model_[n - 1], as records are numbered from 1. p_ is
// the open panel under examination, of this station at first and of the one in next_ after a kill,
// so next_ has to stay alive while p_ is used.
class DataFileConversionTest : public testing::RecordChangesTest {
 protected:
  // Not a multiple of 256: 39 full batches make 9984 records, and the last 16 test the short final
  // batch and the report at the end.
  static constexpr int kRecords = 10000;

  void SetUp() override {
    RecordChangesTest::SetUp();
    for (int i = 0; i < kRecords; ++i) {
      // Names repeat, so that the second index orders by code within a name.
      model_.push_back({"C" + std::to_string(10000 + (i * 7919) % kRecords),
                        "N" + std::to_string(i % 97), i % 9999});
      ASSERT_EQ(append(model_.back()), 0);
    }
    storage_.files().flush_all();
    number_ = p_->state.panel;
    // Taken from the store, since commit() expects its first argument to be the stored definition.
    before_ = *panels_.definition(number_);
  }

  // The change under test: a new field 4 and field 3 with more digits.
  PanelDefinition changed() {
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. Starting from before_ on each call gives tests the same layout for the
    // commit and for the later comparison.
    PanelDefinition after = before_;
    EXPECT_EQ(add_field_from_picture(after, "G-ZZZ9.99", 20, 0, false, national_), 4);
    EXPECT_EQ(change_picture(after, 3, "G99999", true, national_), 0);
    return after;
  }

  void reopen_panel(OpenPanels& open) {
    // The open entry was made before the commit. It is closed and pushed again so that the panel
    // is read by the definition now stored; pointers taken through the old p_ are not to be kept.
    open.pop();
    p_ = &open.push(*panels_.definition(number_), 1);
  }

  // A station that opens the files the killed one left on disk.
  struct NextStation {
    explicit NextStation(const MemoryEnv& left) : work(env, env) {
      for (const char* name :
           {"DB.STR", "DB.TXX", "DB.IND", "ITEMS.DAT", "ITEMS.DAT.CNV"}) {
        std::vector<uint8_t> bytes = left.contents(name);
        // A name without bytes is not created. An empty side file would matter, because
        // finish_interrupted() acts on the file's mere existence.
        if (bytes.empty()) continue;
        OpenOptions options;
        options.access = Access::kReadWrite;
        options.disposition = Disposition::kCreateAlways;
        auto file = env.open_file(name, options);
        EXPECT_TRUE(file && file.value()->write(bytes));
      }
      FileTable& files = work.storage.files();
      // ITEMS.DAT is copied but not opened here: the interrupted change has to be settled first,
      // as that may rename the side file over it.
      files.register_file(kStructureFileNumber, "DB.STR", 32);
      files.register_file(kTextFileNumber, "DB.TXX", 32);
      EXPECT_TRUE(files.open(kStructureFileNumber) && files.open(kTextFileNumber) &&
                  files.open_by_name(kIndexFileNumber, "DB.IND", 0,
                                     kModeSharedReadWrite, FileTable::Fallback::kNone));
    }
    // Declared before `work`, which is constructed over it: members are built in the order of
    // their declaration.
    MemoryEnv env;
    RecordWork work;
  };

  // The killed station's files as the next one finds them, and its panel
  // opened there in `p_`.
  void kill_and_reopen(CountingProgress& progress) {
    DataFileConversion conversion(storage_, panels_, collation_, progress);
    EXPECT_THROW(conversion.commit(before_, changed()), Killed);
    // Only what had reached env_ is carried over; whatever the killed station held in memory is
    // lost, as it would be with the real program.
    next_ = std::make_unique<NextStation>(env_);
    // Opening the panel finishes what was interrupted.
    next_->work.panels.select(number_);
    p_ = &next_->work.open.push(*next_->work.panels.definition(number_), 1);
    EXPECT_FALSE(next_->env.file_exists("ITEMS.DAT.CNV"));
    EXPECT_EQ(p_->definition.flags() & PanelDefinition::kIndexesChanged, 0);
  }

  void expect_records(const PanelDefinition& layout, const std::string& when) {
    ASSERT_EQ(p_->definition.record_length(), layout.record_length()) << when;
    ASSERT_EQ(p_->file->count(), model_.size()) << when;
    // Fields are located by the opened definition, so a wrong offset shows as well as a wrong
    // value. Field 3 is the one whose picture changed() alters; its numbers must survive that.
    for (size_t i = 0; i < model_.size(); ++i) {
      const std::vector<uint8_t> r = p_->file->read(static_cast<uint32_t>(i + 1));
      std::span<const uint8_t> code = field_bytes(*p_->definition.field(1), r);
      ASSERT_EQ(std::string(code.begin(), code.end()), model_[i].code)
          << when << ", record " << i + 1;
      ASSERT_EQ(field_integer(*p_->definition.field(3), r), model_[i].qty) << when;
    }
    for (const PanelIndex& index : p_->definition.indexes()) {
      EXPECT_EQ(index.flags & PanelIndex::kToBuild, 0) << when;
      EXPECT_NE(index.root, 0u) << when;
    }
  }

  // Each index reaches every record once, in key order (the fixture's
  // check, with the records as they are now).
  void expect_indexes(OpenPanels& open, const std::string& when) {
    std::vector<Item> now;
    for (uint32_t n = 1; n <= p_->file->count(); ++n) {
      const std::vector<uint8_t> r = p_->file->read(n);
      now.push_back({model_[n - 1].code, model_[n - 1].name,
                     static_cast<int>(field_integer(*p_->definition.field(3), r))});
    }
    open.refresh(*p_);
    for (const PanelIndex& index : p_->definition.indexes()) {
      ASSERT_TRUE(p_->indexes->select(index.number));
      size_t entries = 0;
      // One element more than there are records, as record numbers start at 1; element 0 stays
      // unused.
      std::vector<bool> seen(now.size() + 1, false);
      KeyBuffer previous;
      for (IndexResult r = p_->indexes->first(); r.found; r = p_->indexes->next()) {
        ASSERT_TRUE(r.record >= 1 && r.record <= now.size()) << when;
        ASSERT_FALSE(seen[r.record]) << when;
        seen[r.record] = true;
        KeyBuffer key;
        // The key is made again from the record, so the order of the tree is checked against the
        // data and not against the tree's own copy.
        ASSERT_TRUE(p_->indexes->key_of(index.number, p_->file->read(r.record), key));
        // The first entry has no predecessor. From the second on the comparison is strict, so two
        // equal keys in a row fail as well as a wrong order.
        if (entries++ > 0) {
          ASSERT_TRUE(std::ranges::lexicographical_compare(previous.view(), key.view()))
              << when;
        }
        previous = key;
      }
      // No record was seen twice, so an equal count means that none is left out.
      EXPECT_EQ(entries, now.size()) << when << ", index " << int{index.number};
    }
  }

  std::vector<Item> model_;
  int number_ = 0;
  PanelDefinition before_;
  std::unique_ptr<NextStation> next_;
};

TEST_F(DataFileConversionTest, EveryRecordConvertedAndIndexed) {
  CountingProgress progress;
  DataFileConversion conversion(storage_, panels_, collation_, progress);
  const PanelDefinition after = changed();
  conversion.commit(before_, after);
  EXPECT_EQ(progress.last_converted, static_cast<uint32_t>(kRecords));
  EXPECT_EQ(progress.last_indexed, static_cast<uint32_t>(kRecords));
  EXPECT_FALSE(env_.file_exists("ITEMS.DAT.CNV"));
  const std::vector<uint8_t> data = env_.contents("ITEMS.DAT");
  EXPECT_EQ(data.size(), 32u + static_cast<size_t>(kRecords) *
                                   static_cast<size_t>(after.record_length()));
  // Only the first half of the 32-byte header is compared: the record length and the count in the
  // second half remain in use.
  EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 16),
            std::vector<uint8_t>(16, 0))
      << "the side file's mark is cleared";
  reopen_panel(open_);
  expect_records(after, "after the change");
  expect_indexes(open_, "after the change");
  EXPECT_EQ(p_->definition.flags() & PanelDefinition::kIndexesChanged, 0);
}

TEST_F(DataFileConversionTest, KilledWhileConvertingKeepsTheOldRecords) {
  CountingProgress progress;
  // Thrown at record 5120, before the new definition is stored. The side file's fingerprint then
  // does not match the stored definition, so the next station removes it and keeps the old data
  // file.
  progress.kill_converting_at = kRecords / 2;
  kill_and_reopen(progress);
  expect_records(before_, "killed while converting");
  expect_indexes(next_->work.open, "killed while converting");
}

TEST_F(DataFileConversionTest, KilledWhileIndexingEndsWithTheNewRecords) {
  CountingProgress progress;
  // By now the definition is stored, the side file renamed and the new roots saved. The throw
  // comes at record 5120 of the first index filled; the next station frees the partial trees and
  // builds them from the start.
  progress.kill_indexing_at = kRecords / 2;
  kill_and_reopen(progress);
  expect_records(changed(), "killed while indexing");
  expect_indexes(next_->work.open, "killed while indexing");
}

TEST_F(DataFileConversionTest, ACommittedSideFileCutShortIsAnErrorAndTouchesNothing) {
  CountingProgress progress;
  DataFileConversion conversion(storage_, panels_, collation_, progress);
  conversion.commit(before_, changed());
  // A side file made for the committed definition, one record short.
  std::vector<uint8_t> side = env_.contents("ITEMS.DAT");
  const uint8_t mark[] = {'Z', 'Q', 'C', 'V'};
  std::copy(std::begin(mark), std::end(mark), side.begin());
  put_u32(side.data() + 4, layout_fingerprint(*panels_.definition(number_)));
  // The header still counts 10000 records while 9999 remain, so the size check fails although mark
  // and fingerprint match. That combination must raise an error instead of a rename or a removal.
  side.resize(side.size() -
              static_cast<size_t>(panels_.definition(number_)->record_length()));
  write_file("ITEMS.DAT.CNV", side);
  const std::vector<uint8_t> data = env_.contents("ITEMS.DAT");
  EXPECT_THROW(conversion.finish_interrupted(number_), ErrorAbort);
  EXPECT_EQ(env_.contents("ITEMS.DAT"), data);
  EXPECT_EQ(env_.contents("ITEMS.DAT.CNV"), side);
}

// An index deleted and one given new keys, and the definition's save
// fails: the stored definition still names both old trees, so they must
// still be whole, on this station and on the next.
TEST_F(DataFileConversionTest, OldTreesOutliveAFailedSaveOfTheDefinition) {
  CountingProgress progress;
  DataFileConversion conversion(storage_, panels_, collation_, progress);
  PanelDefinition after = before_;
  set_index_keys(after, 1, {2, 3, 1}, true);
  delete_index(after, 2);
  // Whatever the station has done so far is on the disk.
  storage_.files().flush_all();
  // Index changes leave the record layout alone, so commit() goes straight to storing the
  // definition. It frees old trees only after that has succeeded, and the failure has to stop it
  // before then.
  faults_.fail_nth(FaultEnv::Operation::kWrite, 1, kDosDiskFull, true);
  EXPECT_THROW(conversion.commit(before_, after), ErrorAbort);
  faults_.heal();

  next_ = std::make_unique<NextStation>(env_);
  const PanelDefinition stored = *next_->work.panels.definition(number_);
  // Two indexes with their former roots show that the old definition is still the stored one;
  // walking them below shows that their trees are intact.
  ASSERT_EQ(stored.indexes().size(), 2u);
  for (size_t i = 0; i < 2; ++i)
    EXPECT_EQ(stored.indexes()[i].root, before_.indexes()[i].root);
  p_ = &next_->work.open.push(stored, 1);
  expect_records(before_, "after the failed save");
  expect_indexes(next_->work.open, "after the failed save");
}

// The trees left behind by a stored change go back to the free list: an
// index deleted and then made again over the same keys takes no more of
// the index file than it held.
TEST_F(DataFileConversionTest, DroppedTreesAreFreedOnceTheDefinitionIsStored) {
  CountingProgress progress;
  DataFileConversion conversion(storage_, panels_, collation_, progress);
  const std::vector<uint8_t> keys = before_.indexes()[1].key_fields;
  storage_.files().flush_all();
  // Measured after a flush, so that it covers the two original trees in full. Without the freeing,
  // the second build would add a whole tree to this size.
  const size_t index_file = env_.contents("DB.IND").size();
  PanelDefinition deleted = before_;
  delete_index(deleted, 2);
  conversion.commit(before_, deleted);
  PanelDefinition again = *panels_.definition(number_);
  ASSERT_EQ(add_index(again, keys), 2);
  // The first commit changed what is stored, so the definition is read again here; before_ would
  // still name the deleted index's freed tree.
  conversion.commit(*panels_.definition(number_), again);
  storage_.files().flush_all();
  EXPECT_LE(env_.contents("DB.IND").size(), index_file);
  reopen_panel(open_);
  expect_indexes(open_, "after the index was made again");
}

TEST_F(DataFileConversionTest, NewAndChangedIndexesAreBuiltFromTheRecords) {
  CountingProgress progress;
  DataFileConversion conversion(storage_, panels_, collation_, progress);
  PanelDefinition after = before_;
  // Quantities and names repeat, but code comes last in both key lists and keeps the keys
  // distinct. A repeated key would be left out of the tree, and the count in expect_indexes()
  // would fall short.
  ASSERT_EQ(add_index(after, {3, 1}), 3);
  set_index_keys(after, 1, {2, 3, 1}, true);
  ASSERT_TRUE(after.flags() & PanelDefinition::kIndexesChanged);
  const std::vector<uint8_t> data = env_.contents("ITEMS.DAT");
  conversion.commit(before_, after);
  EXPECT_EQ(env_.contents("ITEMS.DAT"), data) << "the records stay as they are";
  // Still 0 because converted() was never called: commit() took the path without a side file.
  EXPECT_EQ(progress.last_converted, 0u);
  reopen_panel(open_);
  ASSERT_EQ(p_->definition.indexes().size(), 3u);
  expect_records(before_, "after the index change");
  expect_indexes(open_, "after the index change");
  EXPECT_EQ(p_->definition.flags() & PanelDefinition::kIndexesChanged, 0);
}

TEST_F(DataFileConversionTest, UnchangedLayoutOrEmptyFileOnlySavesTheDefinition) {
  CountingProgress progress;
  DataFileConversion conversion(storage_, panels_, collation_, progress);
  PanelDefinition after = before_;
  ASSERT_TRUE(after.set_property(1, kDescriptionProperty, std::vector<uint8_t>{'x'}));
  const std::vector<uint8_t> data = env_.contents("ITEMS.DAT");
  conversion.commit(before_, after);
  EXPECT_EQ(progress.last_converted, 0u);
  EXPECT_EQ(env_.contents("ITEMS.DAT"), data);
  // Read back through the store, since unchanged records alone would not show that the definition
  // was saved.
  EXPECT_TRUE(panels_.definition(number_)->property(
      *panels_.definition(number_)->field(1), kDescriptionProperty));
}

}  // namespace
}  // namespace zq
