/*
 * Tests the undo journal at two levels: the exact bytes of its header and entries, and the life of
 * the file through recording, clearing and a failed write. The files live in a memory environment.
 * Reading back through a fresh UndoJournal on the same environment shows what is in the file
 * rather than what the recording object remembers.
 */
#include "panels/undo_journal.h"

#include <gtest/gtest.h>

#include "platform/fault_env.h"
#include "platform/memory_env.h"
#include "platform/control.h"

namespace zq {
namespace {

// The number fields use a different value for each byte, so a swapped byte order or field shows
// up.
const SlotImage kSaved{0x0102, 0x03040506, 0x0708090A, std::vector<uint8_t>{0xAA, 0xBB, 0xCC}};
const SlotImage kAppended{3, 41, 40, std::nullopt};

TEST(UndoJournalTest, BytesAsTheFileHoldsThem) {
  const std::vector<uint8_t> header = {'Z', 'Q', 'U', 'J', 1, 0, 0, 0};
  EXPECT_EQ(encode_undo_header(), header);
  // Kind 1 and a zero byte, then the numbers with the low byte first (0x0102 as 02 01), the image
  // length 3 and the image: 16 + 3 = 19 bytes. An entry without an image has kind 2 and length 0,
  // 16 bytes in all.
  const std::vector<uint8_t> saved = {1, 0, 0x02, 0x01, 0x06, 0x05, 0x04, 0x03, 0x0A, 0x09,
                                      0x08, 0x07, 3, 0, 0, 0, 0xAA, 0xBB, 0xCC};
  EXPECT_EQ(encode_undo_entry(kSaved), saved);
  const std::vector<uint8_t> appended = {2, 0, 3, 0, 41, 0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(encode_undo_entry(kAppended), appended);

  std::vector<uint8_t> file = header;
  file.insert(file.end(), saved.begin(), saved.end());
  file.insert(file.end(), appended.begin(), appended.end());
  EXPECT_EQ(decode_undo_journal(file), (std::vector<SlotImage>{kSaved, kAppended}));
  // An entry cut short by a stop saved a slot that was not changed yet.
  EXPECT_EQ(decode_undo_journal(std::span(file).first(file.size() - 1)),
            (std::vector<SlotImage>{kSaved}));
  // 17 bytes are the fixed 16 and one of the three image bytes, so even the first entry is
  // incomplete.
  EXPECT_EQ(decode_undo_journal(std::span(file).first(header.size() + 17)), std::vector<SlotImage>{});
  // An unknown kind ends the entries; no header, no entries.
  std::vector<uint8_t> other = file;
  // This is the first byte of the second entry, its kind.
  other[header.size() + saved.size()] = 3;
  EXPECT_EQ(decode_undo_journal(other), (std::vector<SlotImage>{kSaved}));
  other = file;
  other[0] = 'X';
  EXPECT_TRUE(decode_undo_journal(other).empty());
  EXPECT_TRUE(decode_undo_journal({}).empty());
}

TEST(UndoJournalTest, KeepsEntriesUntilClearedBesideTheStructureFile) {
  MemoryEnv env;
  UndoJournal station(env);
  EXPECT_TRUE(UndoJournal(env).left_behind("DB.STR").empty()) << "no file yet";
  EXPECT_FALSE(UndoJournal(env).left_set("DB.STR"));
  station.record("DB.STR", kSaved);
  station.record("DB.STR", kAppended);
  EXPECT_TRUE(station.recording());
  // The journal takes the structure file's name with the extension CHG.
  EXPECT_TRUE(env.file_exists("DB.CHG"));
  EXPECT_EQ(UndoJournal(env).left_behind("DB.STR"), (std::vector<SlotImage>{kSaved, kAppended}));
  station.clear();
  EXPECT_FALSE(station.recording());
  EXPECT_FALSE(UndoJournal(env).left_set("DB.STR")) << "cut to nothing";
  // The next operation starts the file again.
  station.record("DB.STR", kAppended);
  EXPECT_EQ(UndoJournal(env).left_behind("DB.STR"), std::vector<SlotImage>{kAppended});
  // Another database's journal is another file.
  UndoJournal(env).record("OTHER.STR", kSaved);
  EXPECT_EQ(UndoJournal(env).left_behind("DB.STR"), std::vector<SlotImage>{kAppended});
  EXPECT_EQ(UndoJournal(env).left_behind("OTHER.STR"), std::vector<SlotImage>{kSaved});
}

TEST(UndoJournalTest, AnEntryThatCannotBeWrittenStopsTheOperation) {
  MemoryEnv memory;
  FaultEnv env(memory);
  UndoJournal station(env);
  station.record("DB.STR", kSaved);
  env.fail_nth(FaultEnv::Operation::kWrite, 1, 29);
  // The error has to reach the caller, so that it does not change a slot whose old image is not in
  // the journal.
  EXPECT_THROW(station.record("DB.STR", kAppended), ErrorAbort);
  env.heal();
  // The failed write leaves the entry recorded before it readable.
  EXPECT_EQ(UndoJournal(env).left_behind("DB.STR"), std::vector<SlotImage>{kSaved});
}

}  // namespace
}  // namespace zq
