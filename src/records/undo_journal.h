// The undo journal: a file beside the structure file (NAME.CHG) holding,
// for the record operation in flight, what each data-file slot it writes
// held before. A record operation (an append, update or deletion with
// every posting and cascade it sets off) is all-or-nothing: a station that
// stops before the operation is committed leaves the journal set, and the
// next station to take the write lock puts every slot back from it, sets
// each panel's count back and gives the named records their index
// entries again (RecordChanges).
//
// Each entry is written to the file, whole, before the slot it saves is
// changed in the block cache, so no flush or eviction can put the new
// bytes on disk ahead of it; with syncing on, the journal reaches the disk
// before any block of the database is written back (sync_pending). An
// entry cut short by a stop saves a slot that was not changed yet, and is
// passed over.
//
// The index, text and structure files are kept whole another way: before
// the operation first writes over a block of one of them on the disk, the
// bytes the disk holds there go into the journal (a block image), with
// the file's size and change counter before the operation. A power cut
// may leave any mixture of the writes made since the last sync (an index
// node split half on the disk); putting the old blocks back and cutting
// each file to its old size leaves them exactly as they were.
//
// Each entry also says what the panel's data file was when the entry was
// written (its record length and change counter, and the count before
// the operation), so that a journal is undone only onto the files it was
// written for: RecordChanges checks every entry against the files before
// it undoes anything (journal_fit.h).
//
// Layout, little-endian:
//
//   header  0  4  "ZQUJ"
//           4  2  version (2)
//           6  2  zero
//   entry   0  1  kind: 1 the slot held a record, 2 it was past the last
//                 record (an append), 3 a block image (below)
//           1  1  zero
//           2  2  panel number
//           4  4  record (slot) number
//           8  4  the panel's record count before the operation
//          12  2  L: bytes of the saved record (0 for kind 2)
//          14  2  the record length of the panel's data file
//          16  4  the data file's change counter before the operation
//          20  4  checksum: FNV-1a (32 bits) of the entry, these 4 bytes
//                 taken as zero
//          24  L  the record as it was
//   block   0  1  3
//   image   1  1  zero
//           2  2  file number: 5 structure, 6 text, 7 index file
//           4  4  block number
//           8  4  the file's size in bytes before the operation
//          12  2  L: bytes saved (512, fewer at the end of the file)
//          14  2  512
//          16  4  the file's change counter before the operation
//          20  4  checksum, as above
//          24  L  the bytes the disk held
//
// An empty file (cut to nothing at commit) holds no operation. The
// journal ends at the first entry cut short or whose checksum fails: the
// sectors of what was written after the last sync may reach the disk in
// any order, and no block of the database was written after them (a header
// of zeros is a first sector that never reached the disk). A whole
// entry (its checksum right) that is not what this program writes, or a
// header that is not this one, is damage: nothing is undone then.
//
// Not rolled back: auto-number counters (a stopped operation leaves a gap
// in the numbers) and long-text objects the operation stored (left as
// texts no record names). Old texts are released only after the commit.

#ifndef ZQ_RECORDS_UNDO_JOURNAL_H_
#define ZQ_RECORDS_UNDO_JOURNAL_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/env.h"

namespace zq {

// What one slot of a panel's data file held before the operation.
struct SlotImage {
  int panel = 0;
  uint32_t record = 0;
  uint32_t count_before = 0;
  // Nothing: the slot was past the last record.
  std::optional<std::vector<uint8_t>> bytes;
  uint16_t record_length = 0;
  uint32_t change_counter = 0;
  bool operator==(const SlotImage&) const = default;
};

// What the disk held in a block of the structure, text or index file
// before the operation first wrote over it.
struct BlockImage {
  int file = 0;
  uint32_t block = 0;
  uint32_t size_before = 0;
  uint32_t change_counter = 0;
  std::vector<uint8_t> bytes;
  bool operator==(const BlockImage&) const = default;
};

inline constexpr size_t kUndoJournalHeaderBytes = 8;
inline constexpr size_t kUndoEntryHeaderBytes = 24;

// What a journal file holds.
struct JournalContents {
  // The whole entries, in the order written.
  std::vector<SlotImage> slots;
  std::vector<BlockImage> blocks;
  // Why the bytes cannot be a journal this program wrote (empty: they
  // can). A last entry cut short is a stop, not damage.
  std::string damage;
};

std::vector<uint8_t> encode_undo_header();
// The checksum an entry's bytes (header and data) give.
uint32_t entry_checksum(std::span<const uint8_t> entry);
std::vector<uint8_t> encode_undo_entry(const SlotImage& slot);
std::vector<uint8_t> encode_block_image(const BlockImage& image);
JournalContents decode_undo_journal(std::span<const uint8_t> bytes);

class UndoJournal {
 public:
  // With `sync`, sync_pending and every cut reach the disk before they
  // return, and a journal file just created has its name synced too.
  explicit UndoJournal(Env& env, bool sync = false) : env_(env), sync_(sync) {}

  // Appends `slot` to the journal of the database whose structure file
  // is `structure_path`, on the file at once. A journal that cannot be
  // created (a read-only directory) is skipped: the operation goes ahead
  // unguarded (the user was told when the database was opened). A write
  // that fails raises the disk write error: the slot must not change
  // unsaved.
  void record(const std::string& structure_path, const SlotImage& slot);
  void record(const std::string& structure_path, const BlockImage& image);
  // Syncs what was recorded since the last sync (nothing when syncing is
  // off): before the first database block the entries guard is written.
  void sync_pending();
  // Whether this station recorded entries since the last clear.
  bool recording() const { return end_ > 0; }
  // Cuts the file to nothing: the operation is committed (or undone).
  void clear();
  // What a stopped operation left, read from the file; `anything` (when
  // given) tells whether the file held any bytes at all.
  JournalContents left_behind(const std::string& structure_path,
                              bool* anything = nullptr);
  // Whether the file holds anything (entries or the remains of a cut one).
  bool left_set(const std::string& structure_path);
  // Whether the journal of `structure_path` can be created (or exists and
  // can be written); the DOS error when not.
  Status can_record(const std::string& structure_path);
  // Moves the journal aside, unread and unchanged, to the first free name
  // of NAME.CHX, NAME.CX1 .. NAME.CX9: the path it has now, or nothing
  // when it could not be moved.
  std::optional<std::string> set_aside(const std::string& structure_path);

 private:
  // The journal file of `structure_path`, opened (and created) once;
  // null when it cannot be (`status_` says why).
  File* file_for(const std::string& structure_path, bool create);
  void append(const std::string& structure_path, const std::vector<uint8_t>& entry);
  void sync_file();

  Env& env_;
  const bool sync_;
  std::string path_;
  std::unique_ptr<File> file_;
  Status status_;
  uint64_t end_ = 0;  // where this station's next entry goes
  bool unsynced_ = false;
};

}  // namespace zq

#endif  // ZQ_RECORDS_UNDO_JOURNAL_H_
