// The undo journal: a file beside the structure file (NAME.CHG) holding,
// for the record operation in flight, what each data-file slot it writes
// held before. A record operation (an append, update or deletion with
// every posting and cascade it sets off) is all-or-nothing: a station that
// stops before the operation is committed leaves the journal set, and the
// next station to take the write lock puts every slot back from it, sets
// each panel's count back and gives the named records their index
// entries again (RecordChanges).
//
// The entries are gathered in memory and written to the file, in one
// write, before any block of the database is written back (write_pending,
// which the block cache's write guard calls first), so no flush or
// eviction can put new bytes on the disk ahead of what they replace; with
// syncing on, the journal reaches the disk before them (sync_pending). An
// entry cut short by a stop saves a slot whose new bytes never left the
// cache, and is passed over.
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
// Layout, little-endian (version 3; version 2, below, is still read):
//
//   header  0  4  "ZQUJ"
//           4  2  version (3)
//           6  2  zero
//           8  4  operation number (never 0): the entries of the operation
//                 in flight are sealed with it
//          12  4  start: the byte its entries begin at (24 or more)
//          16  4  limit: entries reach past this byte only once this
//                 header is on the disk (0: no limit; below)
//          20  4  checksum: FNV-1a (32 bits) of bytes 0..19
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
//                 taken as the operation number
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
// The entries run from `start` to the first one cut short or whose
// checksum fails: the sectors of what was written after the last sync may
// reach the disk in any order, and no block of the database was written
// after them. A whole entry (its checksum right) that is not what this
// program writes, or a header that is not this one, is damage: nothing is
// undone then. An empty file, or a header of zeros (a first sector that
// never reached the disk), holds no operation.
//
// The commit marker. Once every file an operation wrote is on the disk,
// the header is written again with the next operation number: from then
// on no entry is sealed with the number the header names, so the file
// holds no operation, and the operation is committed. At the strict sync
// level that write is synced before the operation counts as done (a power
// cut after it keeps the operation). At the normal level it is not synced
// on its own (the next operation's first sync takes it along): a power
// cut that keeps the new header keeps the operation; one that loses it
// finds the old header and the operation's entries whole, and undoes the
// operation whole. So until the new header is on the disk the committed
// operation's entries must stay as they are. The operations
// take two places in turn: one from byte 24 ("low"), the next from past
// the end of that one, and at least from byte 32768 ("high"). The header
// a high operation's commit writes sets `limit` to where that operation
// began: the low operation after it syncs the journal (and with it the
// header) before an entry would reach past it. A low operation leaves no
// limit: the high one after it begins past its end.
//
// Version 2 (written by earlier releases; read and undone as before, and
// the file is then cut to nothing): an 8-byte header ("ZQUJ", 2, zero),
// the entries from byte 8, their checksums taken with bytes 20..23 as
// zero, and the file cut to nothing at each commit.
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
#include "storage/sync_setting.h"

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

// The version 3 header, and the version 2 header still read.
inline constexpr size_t kUndoJournalHeaderBytes = 24;
inline constexpr size_t kUndoJournalV2HeaderBytes = 8;
inline constexpr size_t kUndoEntryHeaderBytes = 24;
// Where the high place of the operations begins at the least.
inline constexpr uint32_t kUndoHighStart = 32768;

// What a version 3 header holds.
struct JournalHeader {
  uint32_t operation = 1;
  uint32_t start = kUndoJournalHeaderBytes;
  uint32_t limit = 0;
  bool operator==(const JournalHeader&) const = default;
};

// What a journal file holds.
struct JournalContents {
  // The whole entries of the operation in flight, in the order written.
  std::vector<SlotImage> slots;
  std::vector<BlockImage> blocks;
  // Why the bytes cannot be a journal this program wrote (empty: they
  // can). A last entry cut short is a stop, not damage.
  std::string damage;
  // The version 3 header read (none: an empty file, zeros, version 2).
  std::optional<JournalHeader> header;
  bool holds_operation() const { return !slots.empty() || !blocks.empty(); }
};

std::vector<uint8_t> encode_journal_header(const JournalHeader& header);
// The version 2 header (read, no longer written).
std::vector<uint8_t> encode_undo_header();
// The checksum an entry's bytes (header and data) give when sealed with
// `operation` (0: a version 2 entry).
uint32_t entry_checksum(std::span<const uint8_t> entry, uint32_t operation = 0);
// An entry sealed with `operation` (0: as version 2 writes it).
std::vector<uint8_t> encode_undo_entry(const SlotImage& slot, uint32_t operation = 0);
std::vector<uint8_t> encode_block_image(const BlockImage& image,
                                        uint32_t operation = 0);
// The whole file's bytes.
JournalContents decode_undo_journal(std::span<const uint8_t> bytes);

class UndoJournal {
 public:
  // Unless `level` is off, sync_pending and clear reach the disk before
  // they return, and a journal file just created has its name synced too;
  // at the strict level commit does as well.
  explicit UndoJournal(Env& env, SyncLevel level = SyncLevel::kOff)
      : env_(env),
        sync_(level != SyncLevel::kOff),
        sync_commit_(level == SyncLevel::kStrict) {}
  // A commit marker not synced yet (the normal level) is synced when the
  // journal is let go (the database closed, the program ending), so that
  // what a session stored last outlives a power cut after it.
  ~UndoJournal();
  UndoJournal(const UndoJournal&) = delete;
  UndoJournal& operator=(const UndoJournal&) = delete;

  // Adds `slot` to the entries of the operation in flight in the journal
  // of the database whose structure file is `structure_path`; they reach
  // the file at write_pending. A journal that cannot be created (a
  // read-only directory) is skipped: the operation goes ahead unguarded
  // (the user was told when the database was opened).
  void record(const std::string& structure_path, const SlotImage& slot);
  void record(const std::string& structure_path, const BlockImage& image);
  // Writes the entries recorded since the last write to the file. A write
  // that fails raises the disk write error: nothing they guard may be
  // written then.
  void write_pending();
  // write_pending, then syncs what was written since the last sync
  // (nothing when syncing is off): before the first database block the
  // entries guard is written.
  void sync_pending();
  // Whether this station recorded entries since the last commit or clear.
  bool recording() const { return recorded_; }
  // The operation is committed (every file it wrote is on the disk): the
  // header moves on to the next operation number, and at the strict level
  // reaches the disk before commit returns. A sync that fails raises the
  // disk write error with the operation kept: its marker is written.
  void commit();
  // Cuts the file to nothing (and syncs it): after an undo, or a journal
  // of version 2.
  void clear();
  // What a stopped operation left, read from the file; `anything` (when
  // given) tells whether there is anything to undo or to set aside (entries
  // of the operation in flight, damage, or a version 2 file's remains).
  JournalContents left_behind(const std::string& structure_path,
                              bool* anything = nullptr);
  // Whether the file holds an operation (or damage).
  bool left_set(const std::string& structure_path);
  // Whether the journal of `structure_path` can be created (or exists and
  // can be written); the DOS error when not.
  Status can_record(const std::string& structure_path);
  // Copies the journal aside, unread and unchanged, to the first free name
  // of NAME.CHX, NAME.CX1 .. NAME.CX9, and cuts it to nothing (the file
  // stays where the other stations have it open): the copy's path, or
  // nothing when it could not be made.
  std::optional<std::string> set_aside(const std::string& structure_path);

 private:
  // The journal file of `structure_path`, opened (and created) once and
  // kept open; null when it cannot be (`status_` says why).
  File* file_for(const std::string& structure_path, bool create);
  // Reads the file: from its first bytes, and more only when they do not
  // hold the operation's entries whole. Takes the header it finds as the
  // one the next entries go under.
  JournalContents read_file(File& file, bool* anything);
  // Opens the file and reads its header when not known yet; false when
  // the journal cannot be created.
  bool ready(const std::string& structure_path);
  void add(const std::vector<uint8_t>& entry);
  void write(uint64_t offset, std::span<const uint8_t> bytes);
  void sync_file();
  // Lets the file go, its last commit marker synced first (a failure
  // there is a power cut's risk only: nothing is raised).
  void close_file();

  Env& env_;
  const bool sync_;
  const bool sync_commit_;
  std::string path_;
  // The structure file path_ was made for.
  std::string structure_path_;
  std::unique_ptr<File> file_;
  // file_ was opened for reading only (a journal of a read-only database).
  bool file_read_only_ = false;
  Status status_;
  // The header the file holds (or, with header_to_write_, is to hold).
  JournalHeader header_;
  bool header_known_ = false;
  bool header_to_write_ = false;
  // The header was written since the last sync (the entries before
  // `limit` only may be written over until it is synced).
  bool header_unsynced_ = false;
  uint64_t end_ = 0;  // where the next written entry goes
  std::vector<uint8_t> pending_;
  bool recorded_ = false;
  bool unsynced_ = false;
};

}  // namespace zq

#endif  // ZQ_RECORDS_UNDO_JOURNAL_H_
