#include "records/undo_journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/control.h"
#include "platform/fault_env.h"
#include "platform/memory_env.h"

namespace zq {
namespace {

const SlotImage kSaved{0x0102,     0x03040506,
                       0x0708090A, std::vector<uint8_t>{0xAA, 0xBB, 0xCC},
                       3,          0x11223344};
const SlotImage kAppended{3, 41, 40, std::nullopt, 3, 7};
const BlockImage kBlock{7, 2, 1536, 9, {0x55, 0x66}};

// FNV-1a (32 bits) of an entry, its bytes 20..23 taken as zero.
uint32_t fnv1a(std::span<const uint8_t> entry) {
  uint32_t h = 0x811C9DC5u;
  for (size_t i = 0; i < entry.size(); ++i)
    h = (h ^ (i >= 20 && i < 24 ? 0 : entry[i])) * 0x01000193u;
  return h;
}

// Puts the checksum into the entry of `size` bytes at `at`.
void seal(std::vector<uint8_t>& b, size_t at, size_t size) {
  const uint32_t h = fnv1a(std::span(b).subspan(at, size));
  for (int k = 0; k < 4; ++k) b[at + 20 + k] = static_cast<uint8_t>(h >> (8 * k));
}

constexpr size_t kSavedAt = 8, kSavedSize = 24 + 3, kAppendedAt = kSavedAt + kSavedSize,
                 kAppendedSize = 24, kBlockAt = kAppendedAt + kAppendedSize,
                 kBlockSize = 24 + 2;

// The bytes of a journal holding kSaved, kAppended and kBlock, as the
// layout table gives them.
std::vector<uint8_t> journal_bytes() {
  std::vector<uint8_t> b = {
      'Z', 'Q', 'U', 'J', 2, 0, 0, 0,
      // kSaved
      1, 0, 0x02, 0x01, 0x06, 0x05, 0x04, 0x03, 0x0A, 0x09, 0x08, 0x07, 3, 0, 3, 0,
      0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0, 0xAA, 0xBB, 0xCC,
      // kAppended
      2, 0, 3, 0, 41, 0, 0, 0, 40, 0, 0, 0, 0, 0, 3, 0, 7, 0, 0, 0, 0, 0, 0, 0,
      // kBlock
      3, 0, 7, 0, 2, 0, 0, 0, 0x00, 0x06, 0, 0, 2, 0, 0x00, 0x02, 9, 0, 0, 0, 0, 0, 0,
      0, 0x55, 0x66};
  seal(b, kSavedAt, kSavedSize);
  seal(b, kAppendedAt, kAppendedSize);
  seal(b, kBlockAt, kBlockSize);
  return b;
}

TEST(UndoJournalTest, BytesAsTheFileHoldsThem) {
  const std::vector<uint8_t> file = journal_bytes();
  std::vector<uint8_t> written = encode_undo_header();
  for (const std::vector<uint8_t>& entry :
       {encode_undo_entry(kSaved), encode_undo_entry(kAppended),
        encode_block_image(kBlock)}) {
    written.insert(written.end(), entry.begin(), entry.end());
  }
  EXPECT_EQ(written, file);
  const JournalContents read = decode_undo_journal(file);
  EXPECT_EQ(read.slots, (std::vector<SlotImage>{kSaved, kAppended}));
  EXPECT_EQ(read.blocks, std::vector<BlockImage>{kBlock});
  EXPECT_EQ(read.damage, "");
}

// What the reader makes of the bytes of a journal changed by `change`.
struct Shape {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> change;
  size_t whole_entries;
  bool damaged;
};

TEST(UndoJournalTest, ATornTailEndsItAndAWholeEntryOfNoKnownShapeIsDamage) {
  const Shape shapes[] = {
      {"whole", [](auto&) {}, 3, false},
      {"the last entry cut in its bytes", [](auto& b) { b.resize(b.size() - 1); }, 2,
       false},
      {"an entry cut in its header", [](auto& b) { b.resize(kAppendedAt + 5); }, 1,
       false},
      {"a header cut short", [](auto& b) { b.resize(3); }, 0, false},
      {"a sector of an entry that never reached the disk",
       [](auto& b) {
         std::fill(b.begin() + kAppendedAt + 4, b.begin() + kAppendedAt + 8, 0);
       },
       1, false},
      {"the first sector lost with the header",
       [](auto& b) { std::fill(b.begin(), b.begin() + kAppendedAt, 0); }, 0, false},
      {"an unknown kind, sealed",
       [](auto& b) {
         b[kAppendedAt] = 9;
         seal(b, kAppendedAt, kAppendedSize);
       },
       1, true},
      {"a saved record of another length than the file's, sealed",
       [](auto& b) {
         b[kSavedAt + 14] = 4;
         seal(b, kSavedAt, kSavedSize);
       },
       0, true},
      {"an image of more than a block, sealed",
       [](auto& b) {
         b[kBlockAt + 14] = 1;
         seal(b, kBlockAt, kBlockSize);
       },
       2, true},
      {"another version", [](auto& b) { b[4] = 1; }, 0, true},
      {"not a journal", [](auto& b) { b[0] = 'X'; }, 0, true},
      {"a cut header that is not a journal's",
       [](auto& b) {
         b = {'Z', 'X'};
       },
       0, true},
  };
  for (const Shape& shape : shapes) {
    std::vector<uint8_t> bytes = journal_bytes();
    shape.change(bytes);
    const JournalContents read = decode_undo_journal(bytes);
    EXPECT_EQ(read.slots.size() + read.blocks.size(), shape.whole_entries)
        << shape.what;
    EXPECT_EQ(!read.damage.empty(), shape.damaged) << shape.what << ": " << read.damage;
  }
}

TEST(UndoJournalTest, KeepsEntriesUntilCommittedBesideTheStructureFile) {
  MemoryEnv env;
  UndoJournal station(env);
  EXPECT_TRUE(UndoJournal(env).left_behind("DB.STR").slots.empty()) << "no file yet";
  EXPECT_FALSE(UndoJournal(env).left_set("DB.STR"));
  station.record("DB.STR", kSaved);
  station.record("DB.STR", kAppended);
  EXPECT_TRUE(station.recording());
  EXPECT_FALSE(UndoJournal(env).left_set("DB.STR")) << "gathered, not written yet";
  station.write_pending();
  EXPECT_EQ(UndoJournal(env).left_behind("DB.STR").slots,
            (std::vector<SlotImage>{kSaved, kAppended}));
  station.commit();
  EXPECT_FALSE(station.recording());
  EXPECT_FALSE(UndoJournal(env).left_set("DB.STR")) << "committed";
  // Operation after operation, low and high in turn, each with the file's
  // header: only the one in flight is read back, and a commit ends it.
  for (int operation = 0; operation < 4; ++operation) {
    const SlotImage slot{1, static_cast<uint32_t>(operation), 5, std::nullopt, 3, 7};
    station.record("DB.STR", slot);
    station.sync_pending();
    EXPECT_EQ(UndoJournal(env).left_behind("DB.STR").slots,
              std::vector<SlotImage>{slot})
        << operation;
    station.commit();
    EXPECT_FALSE(UndoJournal(env).left_set("DB.STR")) << operation;
  }
  EXPECT_GT(env.contents("DB.CHG").size(), kUndoHighStart)
      << "a high operation was written";
  // Another database's journal is another file.
  station.record("DB.STR", kAppended);
  station.write_pending();
  UndoJournal other(env);
  other.record("OTHER.STR", kSaved);
  other.write_pending();
  EXPECT_EQ(UndoJournal(env).left_behind("DB.STR").slots,
            std::vector<SlotImage>{kAppended});
  EXPECT_EQ(UndoJournal(env).left_behind("OTHER.STR").slots,
            std::vector<SlotImage>{kSaved});

  // Set aside by another station: copied unchanged and cut where it is, so
  // that this station, which keeps the file open, writes its next
  // operation into the journal, not into the copy. A second setting aside
  // takes the next free name.
  const std::vector<uint8_t> before = env.contents("DB.CHG");
  EXPECT_EQ(UndoJournal(env).set_aside("DB.STR"), std::optional<std::string>("DB.CHX"));
  EXPECT_EQ(env.contents("DB.CHX"), before);
  EXPECT_FALSE(UndoJournal(env).left_set("DB.STR"));
  station.left_behind("DB.STR");
  station.record("DB.STR", kSaved);
  station.write_pending();
  EXPECT_EQ(UndoJournal(env).left_behind("DB.STR").slots,
            std::vector<SlotImage>{kSaved});
  EXPECT_EQ(env.contents("DB.CHX"), before);
  EXPECT_EQ(station.set_aside("DB.STR"), std::optional<std::string>("DB.CX1"));
  EXPECT_FALSE(UndoJournal(env).left_set("DB.STR"));
}

// The other station creates the journal just as this one looks for it:
// this one's first open finds no file, and the file is there a moment
// later. The station must not keep the file open for reading only, or its
// next operation could not be written.
TEST(UndoJournalTest, AJournalCreatedWhileLookedForIsWrittenLater) {
  struct CreatedMeanwhile : EnvWrapper {
    using EnvWrapper::EnvWrapper;
    Result<std::unique_ptr<File>> open_file(const std::string& path,
                                            const OpenOptions& options) override {
      if (path == "DB.CHG" && options.disposition == Disposition::kOpenExisting &&
          !std::exchange(looked, true)) {
        UndoJournal other(target());
        other.record("DB.STR", kSaved);
        other.write_pending();
        other.commit();
        return Status::dos(kDosFileNotFound);
      }
      return target().open_file(path, options);
    }
    bool looked = false;
  };
  MemoryEnv env;
  CreatedMeanwhile racing(env);
  UndoJournal station(racing);
  EXPECT_FALSE(station.left_set("DB.STR"));
  ASSERT_TRUE(racing.looked);
  station.record("DB.STR", kAppended);
  station.write_pending();
  EXPECT_EQ(UndoJournal(env).left_behind("DB.STR").slots,
            std::vector<SlotImage>{kAppended});
}

// A journal as a commit left it, byte by byte: the header names the next
// operation, so the entries of the one before no longer count; the same
// entries under a header naming their operation are its entries.
TEST(UndoJournalTest, TheHeaderNamesTheOperationWhoseEntriesCount) {
  std::vector<uint8_t> b = {'Z', 'Q', 'U', 'J', 3, 0, 0, 0, 5, 0, 0, 0,  // operation 5
                            24,  0,   0,   0,  // its entries from byte 24
                            0,   0,   0,   0,  // no limit
                            0,   0,   0,   0};
  // kAppended, sealed with operation 5: its checksum taken over the entry
  // with bytes 20..23 holding the operation number.
  const std::vector<uint8_t> entry = {2, 0, 3, 0, 41, 0, 0, 0, 40, 0, 0, 0,
                                      0, 0, 3, 0, 7,  0, 0, 0, 5,  0, 0, 0};
  const auto seal_header = [](std::vector<uint8_t>& bytes) {
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < 20; ++i) h = (h ^ bytes[i]) * 0x01000193u;
    for (int k = 0; k < 4; ++k) bytes[20 + k] = static_cast<uint8_t>(h >> (8 * k));
  };
  seal_header(b);
  b.insert(b.end(), entry.begin(), entry.end());
  uint32_t h = 0x811C9DC5u;
  for (const uint8_t byte : entry) h = (h ^ byte) * 0x01000193u;
  for (int k = 0; k < 4; ++k) b[24 + 20 + k] = static_cast<uint8_t>(h >> (8 * k));
  std::vector<uint8_t> written = encode_journal_header({5, 24, 0});
  const std::vector<uint8_t> encoded = encode_undo_entry(kAppended, 5);
  written.insert(written.end(), encoded.begin(), encoded.end());
  EXPECT_EQ(written, b);
  JournalContents read = decode_undo_journal(b);
  EXPECT_EQ(read.slots, std::vector<SlotImage>{kAppended});
  EXPECT_EQ(read.header, (JournalHeader{5, 24, 0}));

  // Committed: operation 6 from byte 32768, nothing of 5 counts.
  b[8] = 6;
  b[12] = 0;
  b[13] = 0x80;
  seal_header(b);
  read = decode_undo_journal(b);
  EXPECT_TRUE(read.slots.empty());
  EXPECT_EQ(read.damage, "");
  b[9] = 1;  // a header whose checksum fails
  EXPECT_NE(decode_undo_journal(b).damage, "");
}

TEST(UndoJournalTest, AnEntryThatCannotBeWrittenStopsTheOperation) {
  MemoryEnv memory;
  FaultEnv env(memory);
  UndoJournal station(env);
  station.record("DB.STR", kSaved);
  station.write_pending();
  station.record("DB.STR", kAppended);
  env.fail_nth(FaultEnv::Operation::kWrite, 1, 29);
  EXPECT_THROW(station.write_pending(), ErrorAbort);
  env.heal();
  EXPECT_EQ(UndoJournal(env).left_behind("DB.STR").slots,
            std::vector<SlotImage>{kSaved});
}

}  // namespace
}  // namespace zq
