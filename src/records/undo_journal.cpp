#include "records/undo_journal.h"

#include <algorithm>
#include <cstdint>

#include "platform/coding.h"
#include "storage/storage_errors.h"
#include "storage/structure_file.h"

namespace zq {
namespace {

constexpr uint8_t kMagic[4] = {'Z', 'Q', 'U', 'J'};
constexpr uint16_t kVersion = 3;
constexpr uint16_t kVersion2 = 2;
constexpr uint8_t kSavedRecord = 1;
constexpr uint8_t kPastTheLast = 2;
constexpr uint8_t kBlockImage = 3;
constexpr uint16_t kImageBytes = 512;
constexpr size_t kChecksumAt = 20;
constexpr size_t kHeaderChecksumAt = 20;
constexpr const char* kAsideExtensions[] = {"CHX", "CX1", "CX2", "CX3", "CX4",
                                            "CX5", "CX6", "CX7", "CX8", "CX9"};

uint32_t fnv1a(std::span<const uint8_t> bytes) {
  uint32_t h = 2166136261u;
  for (const uint8_t byte : bytes) h = (h ^ byte) * 16777619u;
  return h;
}

}  // namespace

uint32_t entry_checksum(std::span<const uint8_t> entry, uint32_t operation) {
  // FNV-1a over the entry with its checksum field taken as the operation
  // number.
  uint8_t sealed_with[4];
  put_u32(sealed_with, operation);
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < entry.size(); ++i) {
    const bool in_field = i >= kChecksumAt && i < kChecksumAt + 4;
    const uint8_t byte = in_field ? sealed_with[i - kChecksumAt] : entry[i];
    h = (h ^ byte) * 16777619u;
  }
  return h;
}

namespace {

// The entry with its checksum put in.
std::vector<uint8_t> sealed(std::vector<uint8_t> entry, uint32_t operation) {
  put_u32(&entry[kChecksumAt], entry_checksum(entry, operation));
  return entry;
}

// The entries from the start of `bytes` (which lies at byte `at` of the
// file), sealed with `operation`, into `out`. True when the last entry
// runs past the end of `bytes` (whole or not: the bytes end, not the
// journal).
bool decode_entries(std::span<const uint8_t> bytes, size_t at, uint32_t operation,
                    JournalContents& out) {
  for (size_t i = 0; i < bytes.size();) {
    // The journal ends at an entry cut short or torn: written after the
    // last sync, no block of the database was written after it.
    if (i + kUndoEntryHeaderBytes > bytes.size()) return true;
    const uint8_t* e = &bytes[i];
    const size_t length = get_u16(&e[12]);
    if (i + kUndoEntryHeaderBytes + length > bytes.size()) return true;
    const std::span<const uint8_t> entry(e, kUndoEntryHeaderBytes + length);
    if (get_u32(&e[kChecksumAt]) != entry_checksum(entry, operation)) return false;
    // Whole, but not what this program writes.
    const std::string where = "the entry at byte " + std::to_string(at + i);
    const uint16_t record_length = get_u16(&e[14]);
    if (e[0] != kSavedRecord && e[0] != kPastTheLast && e[0] != kBlockImage) {
      out.damage = where + " is of unknown kind " + std::to_string(e[0]);
      return false;
    }
    const bool fits = e[0] == kBlockImage
                          ? record_length == kImageBytes && length <= kImageBytes
                      : e[0] == kPastTheLast ? length == 0
                                             : length == record_length && length != 0;
    if (!fits) {
      out.damage = where + " saves " + std::to_string(length) +
                   " bytes of a record of " + std::to_string(record_length);
      return false;
    }
    const uint8_t* data = e + kUndoEntryHeaderBytes;
    if (e[0] == kBlockImage) {
      out.blocks.push_back({get_u16(&e[2]), get_u32(&e[4]), get_u32(&e[8]),
                            get_u32(&e[16]),
                            std::vector<uint8_t>(data, data + length)});
    } else {
      SlotImage slot;
      slot.panel = get_u16(&e[2]);
      slot.record = get_u32(&e[4]);
      slot.count_before = get_u32(&e[8]);
      slot.record_length = record_length;
      slot.change_counter = get_u32(&e[16]);
      if (e[0] == kSavedRecord) slot.bytes.emplace(data, data + length);
      out.slots.push_back(std::move(slot));
    }
    i += kUndoEntryHeaderBytes + length;
  }
  return false;
}

// The header at the start of `bytes`: its version (0: none, the file holds
// nothing), and for version 3 the header itself; `damage` when it is not
// one this program writes.
struct HeaderRead {
  uint16_t version = 0;
  JournalHeader header;
  std::string damage;
};

HeaderRead decode_header(std::span<const uint8_t> bytes) {
  HeaderRead out;
  const auto first = [&](size_t n) { return bytes.first(std::min(bytes.size(), n)); };
  if (std::ranges::all_of(first(kUndoJournalV2HeaderBytes),
                          [](uint8_t b) { return b == 0; }))
    return out;  // its first sector never reached the disk: nothing after it did
  if (!std::ranges::equal(first(sizeof kMagic),
                          std::span(kMagic).first(first(4).size()))) {
    out.damage = "it does not begin as a journal";
    return out;
  }
  if (bytes.size() < 6) return out;  // a header cut short: nothing after it
  out.version = get_u16(&bytes[4]);
  if (out.version == kVersion2) return out;
  if (out.version != kVersion) {
    out.damage = "it is of version " + std::to_string(out.version);
    return out;
  }
  if (bytes.size() < kUndoJournalHeaderBytes) {
    // The header of a new file cut short: its entries went with it.
    out.version = 0;
    return out;
  }
  const JournalHeader h{get_u32(&bytes[8]), get_u32(&bytes[12]), get_u32(&bytes[16])};
  if (get_u32(&bytes[kHeaderChecksumAt]) != fnv1a(bytes.first(kHeaderChecksumAt)) ||
      get_u16(&bytes[6]) != 0 || h.operation == 0 ||
      h.start < kUndoJournalHeaderBytes) {
    out.damage = "its header is not one this program writes";
    return out;
  }
  out.header = h;
  return out;
}

}  // namespace

std::vector<uint8_t> encode_journal_header(const JournalHeader& header) {
  std::vector<uint8_t> out(kUndoJournalHeaderBytes, 0);
  std::copy(std::begin(kMagic), std::end(kMagic), out.begin());
  put_u16(&out[4], kVersion);
  put_u32(&out[8], header.operation);
  put_u32(&out[12], header.start);
  put_u32(&out[16], header.limit);
  put_u32(&out[kHeaderChecksumAt], fnv1a(std::span(out).first(kHeaderChecksumAt)));
  return out;
}

std::vector<uint8_t> encode_undo_header() {
  std::vector<uint8_t> out(kUndoJournalV2HeaderBytes, 0);
  std::copy(std::begin(kMagic), std::end(kMagic), out.begin());
  put_u16(&out[4], kVersion2);
  return out;
}

std::vector<uint8_t> encode_undo_entry(const SlotImage& slot, uint32_t operation) {
  const size_t length = slot.bytes ? slot.bytes->size() : 0;
  std::vector<uint8_t> out(kUndoEntryHeaderBytes + length, 0);
  out[0] = slot.bytes ? kSavedRecord : kPastTheLast;
  put_u16(&out[2], static_cast<uint16_t>(slot.panel));
  put_u32(&out[4], slot.record);
  put_u32(&out[8], slot.count_before);
  put_u16(&out[12], static_cast<uint16_t>(length));
  put_u16(&out[14], slot.record_length);
  put_u32(&out[16], slot.change_counter);
  if (slot.bytes) {
    std::copy(slot.bytes->begin(), slot.bytes->end(),
              out.begin() + kUndoEntryHeaderBytes);
  }
  return sealed(std::move(out), operation);
}

std::vector<uint8_t> encode_block_image(const BlockImage& image, uint32_t operation) {
  std::vector<uint8_t> out(kUndoEntryHeaderBytes + image.bytes.size(), 0);
  out[0] = kBlockImage;
  put_u16(&out[2], static_cast<uint16_t>(image.file));
  put_u32(&out[4], image.block);
  put_u32(&out[8], image.size_before);
  put_u16(&out[12], static_cast<uint16_t>(image.bytes.size()));
  put_u16(&out[14], kImageBytes);
  put_u32(&out[16], image.change_counter);
  std::copy(image.bytes.begin(), image.bytes.end(),
            out.begin() + kUndoEntryHeaderBytes);
  return sealed(std::move(out), operation);
}

JournalContents decode_undo_journal(std::span<const uint8_t> bytes) {
  JournalContents out;
  const HeaderRead read = decode_header(bytes);
  out.damage = read.damage;
  if (!out.damage.empty() || read.version == 0) return out;
  if (read.version == kVersion2) {
    if (bytes.size() > kUndoJournalV2HeaderBytes)
      decode_entries(bytes.subspan(kUndoJournalV2HeaderBytes),
                     kUndoJournalV2HeaderBytes, 0, out);
    return out;
  }
  out.header = read.header;
  if (read.header.start < bytes.size())
    decode_entries(bytes.subspan(read.header.start), read.header.start,
                   read.header.operation, out);
  return out;
}

UndoJournal::~UndoJournal() { close_file(); }

void UndoJournal::close_file() {
  if (file_ && sync_ && header_unsynced_) (void)file_->sync();
  file_.reset();
}

File* UndoJournal::file_for(const std::string& structure_path, bool create) {
  // Asked for every slot an operation saves: the open journal's structure
  // file is known without making its companion's name again. A file
  // opened for reading is opened again when an operation is to be written
  // into it.
  const bool reopen = create && file_read_only_;
  if (file_ && structure_path_ == structure_path && !reopen) return file_.get();
  const std::string path = companion_path(structure_path, "CHG");
  if (file_ && path_ == path && !reopen) {
    structure_path_ = structure_path;
    return file_.get();
  }
  close_file();
  structure_path_ = structure_path;
  path_ = path;
  end_ = 0;
  header_known_ = header_to_write_ = header_unsynced_ = false;
  pending_.clear();
  recorded_ = unsynced_ = false;
  OpenOptions options;
  options.access = Access::kReadWrite;
  options.sharing = Sharing::kDenyNone;
  options.disposition =
      create ? Disposition::kOpenOrCreate : Disposition::kOpenExisting;
  options.no_follow = true;
  const bool created = create && !env_.file_exists(path);
  auto opened = env_.open_file(path, options);
  file_read_only_ = false;
  // Enough to read it (a check of read-only files). Not when it was not
  // there: another station may create it just now, and this one would
  // keep it open for reading only.
  if (!opened && !create && opened.dos_code() != kDosFileNotFound) {
    options.access = Access::kRead;
    opened = env_.open_file(path, options);
    file_read_only_ = true;
  }
  if (!opened) {
    status_ = opened.status();
    return nullptr;
  }
  status_ = Status::ok();
  file_ = std::move(opened).value();
  if (created && sync_) {
    // Else a power cut could take the new journal's name with it.
    const size_t slash = path.rfind('/');
    const std::string dir =
        slash == std::string::npos ? "." : path.substr(0, slash + 1);
    if (Status s = env_.sync_directory(dir); !s) {
      raise_disk_error(kErrorWriteFailed, DiskFault::kWrite, s.dos_code(), dir);
    }
  }
  return file_.get();
}

void UndoJournal::sync_file() {
  if (!sync_) return;
  if (Status s = file_->sync(); !s)
    raise_disk_error(kErrorWriteFailed, DiskFault::kWrite, s.dos_code(), path_);
  unsynced_ = header_unsynced_ = false;
}

void UndoJournal::write(uint64_t offset, std::span<const uint8_t> bytes) {
  if (Status s = file_->write_at(offset, bytes); !s) {
    raise_disk_error(kErrorWriteFailed, DiskFault::kWrite, s.dos_code(), path_);
  }
  unsynced_ = true;
}

void UndoJournal::record(const std::string& structure_path, const SlotImage& slot) {
  if (ready(structure_path)) add(encode_undo_entry(slot, header_.operation));
}

void UndoJournal::record(const std::string& structure_path, const BlockImage& image) {
  if (ready(structure_path)) add(encode_block_image(image, header_.operation));
}

bool UndoJournal::ready(const std::string& structure_path) {
  File* file = file_for(structure_path, /*create=*/true);
  if (file == nullptr) return false;
  // The header the entries go under is what the file holds (another
  // station may have committed since this one last read it).
  if (!header_known_) (void)read_file(*file, nullptr);
  return true;
}

void UndoJournal::add(const std::vector<uint8_t>& entry) {
  pending_.insert(pending_.end(), entry.begin(), entry.end());
  recorded_ = true;
}

void UndoJournal::write_pending() {
  if (pending_.empty() || !file_) return;
  if (header_to_write_) {
    // A new file (or one cut to nothing): the header and the entries in
    // one write.
    std::vector<uint8_t> bytes = encode_journal_header(header_);
    bytes.insert(bytes.end(), pending_.begin(), pending_.end());
    write(0, bytes);
    header_to_write_ = false;
    end_ = header_.start + pending_.size();
  } else {
    // The entries of the last committed operation, from `limit` on, are
    // what a power cut that loses the new header undoes: kept whole until
    // that header is on the disk.
    if (header_.limit != 0 && header_unsynced_ &&
        end_ + pending_.size() > header_.limit)
      sync_file();
    write(end_, pending_);
    end_ += pending_.size();
  }
  pending_.clear();
}

void UndoJournal::sync_pending() {
  write_pending();
  if (unsynced_ && file_) sync_file();
}

void UndoJournal::commit() {
  if (!recorded_ || !file_) return;
  write_pending();
  // The next operation takes the other place (see the layout).
  JournalHeader next;
  next.operation = header_.operation == UINT32_MAX ? 1 : header_.operation + 1;
  if (header_.start == kUndoJournalHeaderBytes) {
    const uint64_t past = std::max<uint64_t>(end_, kUndoHighStart);
    next.start =
        static_cast<uint32_t>((past + kImageBytes - 1) / kImageBytes * kImageBytes);
    next.limit = 0;
  } else {
    next.start = kUndoJournalHeaderBytes;
    next.limit = header_.start;
  }
  write(0, encode_journal_header(next));
  header_ = next;
  header_unsynced_ = sync_;
  end_ = header_.start;
  recorded_ = false;
  // Only the journal is synced here: the files were synced before the
  // marker was written, and nothing else waits on it.
  if (sync_commit_) sync_file();
}

void UndoJournal::clear() {
  pending_.clear();
  recorded_ = false;
  if (!file_) return;
  if (Status s = file_->truncate(0); !s) {
    raise_disk_error(kErrorWriteFailed, DiskFault::kWrite, s.dos_code(), path_);
  }
  unsynced_ = true;
  sync_file();
  // The next operation writes a header again; its number goes on, so that
  // no entry a cache kept could pass for one of it.
  header_ = JournalHeader{header_.operation == UINT32_MAX ? 1 : header_.operation + 1};
  header_known_ = header_to_write_ = true;
  header_unsynced_ = false;
  end_ = header_.start;
}

JournalContents UndoJournal::read_file(File& file, bool* anything) {
  if (anything != nullptr) *anything = false;
  pending_.clear();
  recorded_ = false;
  header_known_ = false;
  // The header, and what lies where its operation's entries begin: the
  // first entry there (if it is one) tells whether the file holds an
  // operation. One read when the entries begin right after the header
  // (a low operation), two for a high one; the whole file only when an
  // operation is there.
  const auto read = [&](uint64_t at, size_t bytes) -> Result<std::vector<uint8_t>> {
    std::vector<uint8_t> out(bytes);
    Result<size_t> got = file.read_at(at, out);
    if (!got) return got.status();
    out.resize(got.value());
    return out;
  };
  const auto unreadable = [](const Status& s) {
    return JournalContents{
        {},
        {},
        "it cannot be read (DOS error " + std::to_string(s.dos_code()) + ")",
        {}};
  };
  constexpr size_t kFirstEntry = kUndoEntryHeaderBytes + kImageBytes;
  Result<std::vector<uint8_t>> first = read(0, kUndoJournalHeaderBytes + kFirstEntry);
  if (!first) {
    if (anything != nullptr) *anything = true;
    return unreadable(first.status());
  }
  std::vector<uint8_t> bytes = std::move(first).value();
  const bool short_file = bytes.size() < kUndoJournalHeaderBytes + kFirstEntry;
  JournalContents out = decode_undo_journal(bytes);
  // Whether the bytes read end in the midst of an operation's entries:
  // then the whole file is read.
  bool read_all = !short_file && out.damage.empty();
  if (read_all && out.header) {
    const uint32_t start = out.header->start;
    JournalContents part;
    part.header = out.header;
    if (start == kUndoJournalHeaderBytes) {
      read_all = decode_entries(std::span(bytes).subspan(start), start,
                                out.header->operation, part) ||
                 part.holds_operation();
    } else {
      Result<std::vector<uint8_t>> there = read(start, kFirstEntry);
      if (!there) {
        if (anything != nullptr) *anything = true;
        return unreadable(there.status());
      }
      const bool ran_out =
          decode_entries(there.value(), start, out.header->operation, part);
      read_all =
          there.value().size() == kFirstEntry && (ran_out || part.holds_operation());
      if (!read_all) out = std::move(part);
    }
  }
  if (read_all) {
    Result<uint64_t> size = file.size();
    if (!size) {
      if (anything != nullptr) *anything = true;
      return unreadable(size.status());
    }
    Result<std::vector<uint8_t>> all = read(0, static_cast<size_t>(size.value()));
    if (!all) {
      if (anything != nullptr) *anything = true;
      return unreadable(all.status());
    }
    bytes = std::move(all).value();
    out = decode_undo_journal(bytes);
  }
  // The next entries go under the header found; a file without one (new,
  // cut to nothing, of zeros, of version 2) is begun again.
  header_known_ = true;
  header_to_write_ = !out.header;
  header_ =
      out.header
          ? *out.header
          : JournalHeader{header_.operation == UINT32_MAX ? 1 : header_.operation + 1};
  // Another station's header may not be on the disk yet.
  header_unsynced_ = header_.limit != 0;
  end_ = header_.start;
  if (anything != nullptr)
    *anything =
        out.holds_operation() || !out.damage.empty() || (!out.header && !bytes.empty());
  return out;
}

JournalContents UndoJournal::left_behind(const std::string& structure_path,
                                         bool* anything) {
  if (anything != nullptr) *anything = false;
  File* file = file_for(structure_path, /*create=*/false);
  if (file == nullptr) return {};
  return read_file(*file, anything);
}

bool UndoJournal::left_set(const std::string& structure_path) {
  bool anything = false;
  (void)left_behind(structure_path, &anything);
  return anything;
}

Status UndoJournal::can_record(const std::string& structure_path) {
  if (file_for(structure_path, /*create=*/true) == nullptr) return status_;
  return Status::ok();
}

std::optional<std::string> UndoJournal::set_aside(const std::string& structure_path) {
  File* file = file_for(structure_path, /*create=*/false);
  if (file == nullptr) return std::nullopt;
  Result<uint64_t> size = file->size();
  if (!size) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(size.value()));
  Result<size_t> got = file->read_at(0, bytes);
  if (!got) return std::nullopt;
  bytes.resize(got.value());
  for (const char* extension : kAsideExtensions) {
    const std::string aside = companion_path(structure_path, extension);
    if (env_.file_exists(aside)) continue;
    OpenOptions options;
    options.access = Access::kReadWrite;
    options.disposition = Disposition::kCreateNew;
    options.no_follow = true;
    auto copy = env_.open_file(aside, options);
    if (!copy) return std::nullopt;
    if (!copy.value()->write_at(0, bytes) || (sync_ && !copy.value()->sync()))
      return std::nullopt;
    // Cut where it is: the other stations keep the file open.
    clear();
    return aside;
  }
  return std::nullopt;
}

}  // namespace zq
