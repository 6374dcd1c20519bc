#include "records/undo_journal.h"

#include <algorithm>

#include "platform/coding.h"
#include "storage/storage_errors.h"
#include "storage/structure_file.h"

namespace zq {
namespace {

constexpr uint8_t kMagic[4] = {'Z', 'Q', 'U', 'J'};
constexpr uint16_t kVersion = 2;
constexpr uint8_t kSavedRecord = 1;
constexpr uint8_t kPastTheLast = 2;
constexpr uint8_t kBlockImage = 3;
constexpr uint16_t kImageBytes = 512;
constexpr size_t kChecksumAt = 20;
constexpr const char* kAsideExtensions[] = {"CHX", "CX1", "CX2", "CX3", "CX4",
                                            "CX5", "CX6", "CX7", "CX8", "CX9"};

}  // namespace

uint32_t entry_checksum(std::span<const uint8_t> entry) {
  // FNV-1a over the entry with its checksum field taken as zero.
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < entry.size(); ++i) {
    const uint8_t byte = i >= kChecksumAt && i < kChecksumAt + 4 ? 0 : entry[i];
    h = (h ^ byte) * 16777619u;
  }
  return h;
}

namespace {

// The entry with its checksum put in.
std::vector<uint8_t> with_checksum(std::vector<uint8_t> entry) {
  put_u32(&entry[kChecksumAt], entry_checksum(entry));
  return entry;
}

}  // namespace

std::vector<uint8_t> encode_undo_header() {
  std::vector<uint8_t> out(kUndoJournalHeaderBytes, 0);
  std::copy(std::begin(kMagic), std::end(kMagic), out.begin());
  put_u16(&out[4], kVersion);
  return out;
}

std::vector<uint8_t> encode_undo_entry(const SlotImage& slot) {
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
  return with_checksum(std::move(out));
}

std::vector<uint8_t> encode_block_image(const BlockImage& image) {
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
  return with_checksum(std::move(out));
}

JournalContents decode_undo_journal(std::span<const uint8_t> bytes) {
  JournalContents out;
  if (bytes.empty()) return out;
  if (bytes.size() < kUndoJournalHeaderBytes) {
    // A header cut short: the stop came before the first entry.
    const size_t n = std::min(bytes.size(), sizeof kMagic);
    if (!std::equal(bytes.begin(), bytes.begin() + static_cast<long>(n),
                    std::begin(kMagic))) {
      out.damage = "it does not begin as a journal";
    }
    return out;
  }
  if (std::all_of(bytes.begin(), bytes.begin() + kUndoJournalHeaderBytes,
                  [](uint8_t b) { return b == 0; })) {
    return out;  // its first sector never reached the disk: nothing after it did
  }
  if (!std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin())) {
    out.damage = "it does not begin as a journal";
    return out;
  }
  if (const uint16_t version = get_u16(&bytes[4]); version != kVersion) {
    out.damage = "it is of version " + std::to_string(version);
    return out;
  }
  for (size_t at = kUndoJournalHeaderBytes; at < bytes.size();) {
    // The journal ends at an entry cut short or torn: written after the
    // last sync, no block of the database was written after it.
    if (at + kUndoEntryHeaderBytes > bytes.size()) break;
    const uint8_t* e = &bytes[at];
    const size_t length = get_u16(&e[12]);
    if (at + kUndoEntryHeaderBytes + length > bytes.size()) break;
    const std::span<const uint8_t> entry(e, kUndoEntryHeaderBytes + length);
    if (get_u32(&e[kChecksumAt]) != entry_checksum(entry)) break;
    // Whole, but not what this program writes.
    const std::string where = "the entry at byte " + std::to_string(at);
    const uint16_t record_length = get_u16(&e[14]);
    if (e[0] != kSavedRecord && e[0] != kPastTheLast && e[0] != kBlockImage) {
      out.damage = where + " is of unknown kind " + std::to_string(e[0]);
      return out;
    }
    const bool fits = e[0] == kBlockImage
                          ? record_length == kImageBytes && length <= kImageBytes
                      : e[0] == kPastTheLast ? length == 0
                                             : length == record_length && length != 0;
    if (!fits) {
      out.damage = where + " saves " + std::to_string(length) +
                   " bytes of a record of " + std::to_string(record_length);
      return out;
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
    at += kUndoEntryHeaderBytes + length;
  }
  return out;
}

File* UndoJournal::file_for(const std::string& structure_path, bool create) {
  const std::string path = companion_path(structure_path, "CHG");
  if (file_ && path_ == path) return file_.get();
  file_.reset();
  path_ = path;
  end_ = 0;
  OpenOptions options;
  options.access = Access::kReadWrite;
  options.sharing = Sharing::kDenyNone;
  options.disposition =
      create ? Disposition::kOpenOrCreate : Disposition::kOpenExisting;
  options.no_follow = true;
  const bool created = create && !env_.file_exists(path);
  auto opened = env_.open_file(path, options);
  if (!opened && !create) {  // enough to read it (a check of read-only files)
    options.access = Access::kRead;
    opened = env_.open_file(path, options);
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
}

void UndoJournal::record(const std::string& structure_path, const SlotImage& slot) {
  append(structure_path, encode_undo_entry(slot));
}

void UndoJournal::record(const std::string& structure_path, const BlockImage& image) {
  append(structure_path, encode_block_image(image));
}

void UndoJournal::append(const std::string& structure_path,
                         const std::vector<uint8_t>& entry) {
  // Each operation opens the journal by its name: another station may
  // have moved the file this one held aside.
  if (end_ == 0) file_.reset();
  File* file = file_for(structure_path, /*create=*/true);
  if (file == nullptr) return;
  std::vector<uint8_t> bytes =
      end_ == 0 ? encode_undo_header() : std::vector<uint8_t>{};
  bytes.insert(bytes.end(), entry.begin(), entry.end());
  if (Status s = file->write_at(end_, bytes); !s) {
    raise_disk_error(kErrorWriteFailed, DiskFault::kWrite, s.dos_code(), path_);
  }
  end_ += bytes.size();
  unsynced_ = true;
}

void UndoJournal::sync_pending() {
  if (unsynced_ && file_) sync_file();
  unsynced_ = false;
}

void UndoJournal::clear() {
  if (!file_) return;
  if (Status s = file_->truncate(0); !s) {
    raise_disk_error(kErrorWriteFailed, DiskFault::kWrite, s.dos_code(), path_);
  }
  end_ = 0;
  sync_file();
  unsynced_ = false;
}

JournalContents UndoJournal::left_behind(const std::string& structure_path,
                                         bool* anything) {
  if (anything != nullptr) *anything = false;
  File* file = file_for(structure_path, /*create=*/false);
  if (file == nullptr) return {};
  Result<uint64_t> size = file->size();
  if (!size) return {};
  if (anything != nullptr) *anything = size.value() > 0;
  if (size.value() == 0) {
    end_ = 0;  // whatever this station saved is undone or committed
    return {};
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size.value()));
  Result<size_t> got = file->read_at(0, bytes);
  if (!got)
    return JournalContents{
        {}, {}, "it cannot be read (DOS error " + std::to_string(got.dos_code()) + ")"};
  bytes.resize(got.value());
  return decode_undo_journal(bytes);
}

bool UndoJournal::left_set(const std::string& structure_path) {
  File* file = file_for(structure_path, /*create=*/false);
  if (file == nullptr) return false;
  Result<uint64_t> size = file->size();
  return size && size.value() > 0;
}

Status UndoJournal::can_record(const std::string& structure_path) {
  if (file_for(structure_path, /*create=*/true) == nullptr) return status_;
  return Status::ok();
}

std::optional<std::string> UndoJournal::set_aside(const std::string& structure_path) {
  const std::string path = companion_path(structure_path, "CHG");
  if (path_ == path) {
    file_.reset();
    path_.clear();
    end_ = 0;
  }
  for (const char* extension : kAsideExtensions) {
    const std::string aside = companion_path(structure_path, extension);
    if (env_.file_exists(aside)) continue;
    if (env_.rename_file(path, aside)) return aside;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace zq
