#include "records/data_file_conversion.h"

#include <algorithm>
#include <array>
#include <memory>

#include "platform/coding.h"
#include "records/record_conversion.h"
#include "records/record_file.h"
#include "records/record_keys.h"
#include "storage/storage_errors.h"

namespace zq {
namespace {

constexpr uint32_t kFingerprintAt = 4;
constexpr uint32_t kMarkBytes = 16;
// Records written to the side file at a time.
constexpr size_t kBatchRecords = 256;
// DOS error 23, data error: a side file that is not what its header says.
constexpr int kDataErrorDos = 23;

std::unique_ptr<File> open_or_raise(Env& env, const std::string& path,
                                    Disposition disposition) {
  OpenOptions options;
  options.access = Access::kReadWrite;
  options.disposition = disposition;
  Result<std::unique_ptr<File>> file = env.open_file(path, options);
  if (!file)
    raise_disk_error(kErrorWriteFailed, DiskFault::kWrite, file.dos_code(), path);
  return std::move(file).value();
}

void check(Status s, const std::string& path) {
  if (!s) raise_disk_error(kErrorWriteFailed, DiskFault::kWrite, s.dos_code(), path);
}

// The trees `before` names that `after` does not: indexes deleted or
// emptied by the change.
std::vector<uint32_t> trees_dropped(const PanelDefinition& before,
                                    const PanelDefinition& after) {
  std::vector<uint32_t> kept;
  for (const PanelIndex& index : after.indexes())
    if (index.root != 0) kept.push_back(index.root);
  std::vector<uint32_t> dropped;
  for (const PanelIndex& index : before.indexes()) {
    if (index.root != 0 &&
        std::find(kept.begin(), kept.end(), index.root) == kept.end())
      dropped.push_back(index.root);
  }
  return dropped;
}

std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

void DataFileConversion::commit(const PanelDefinition& before, PanelDefinition after) {
  const int number = after.number();
  const std::string side = data_path(before) + kSideSuffix;
  uint32_t count = 0;
  // A panel never opened has no data file; asking its count must not
  // make an empty one.
  if (storage_.files().is_open(data_file_number(number)) ||
      storage_.files().env().file_exists(data_path(before))) {
    RecordFile file(storage_, before, data_path(before));
    count = file.is_open() ? file.count() : 0;
  }
  if (count == 0 || !RecordConversion(before, after).changes_records()) {
    panels_.save(after);
    sync_structure();
    // Only now that no stored definition names them.
    free_trees(trees_dropped(before, after));
    // The file is opened again with the new record length.
    storage_.files().release(data_file_number(number));
    fill_marked_indexes(number);
    return;
  }

  write_side_file(before, after, side);  // step 1

  // Step 2: the trees hold keys of the old records; the new definition
  // names none of them.
  for (PanelIndex index : after.indexes()) {
    index.root = 0;
    index.flags = static_cast<uint8_t>((index.flags & PanelIndex::kConditional) |
                                       PanelIndex::kToBuild);
    after.put_index(index);
  }
  after.set_flags(
      static_cast<uint8_t>(after.flags() | PanelDefinition::kIndexesChanged));
  panels_.save(after);
  sync_structure();

  put_side_file_in_place(after, side);  // step 3

  free_trees(trees_dropped(before, after));  // step 4
  fill_marked_indexes(number);
}

uint32_t DataFileConversion::write_side_file(const PanelDefinition& before,
                                             const PanelDefinition& after,
                                             const std::string& side) {
  const RecordConversion conversion(before, after);
  RecordFile file(storage_, before, data_path(before));
  file.require_open();
  const uint32_t total = file.count();
  std::unique_ptr<File> out =
      open_or_raise(storage_.files().env(), side, Disposition::kCreateAlways);

  std::array<uint8_t, kFileHeaderBytes> header{};
  std::copy(std::begin(kMark), std::end(kMark), header.begin());
  put_u32(header.data() + kFingerprintAt, layout_fingerprint(after));
  put_u16(header.data() + kRecordLengthAt,
          static_cast<uint16_t>(after.record_length()));
  put_u24(header.data() + kCountAt, total);
  check(out->write(header), side);

  std::vector<uint8_t> batch;
  batch.reserve(kBatchRecords * static_cast<size_t>(after.record_length()));
  for (uint32_t n = 1; n <= total; ++n) {
    const std::vector<uint8_t> record = conversion.convert(file.read(n));
    batch.insert(batch.end(), record.begin(), record.end());
    if (n % kBatchRecords == 0 || n == total) {
      check(out->write(batch), side);
      batch.clear();
    }
    if (n % ConversionProgress::kEvery == 0 || n == total)
      progress_.converted(n, total);
  }
  check(out->sync(), side);
  return total;
}

void DataFileConversion::put_side_file_in_place(const PanelDefinition& panel,
                                                const std::string& side) {
  const std::string data = data_path(panel);
  FileTable& files = storage_.files();
  // Forgets the old file's descriptor: it is opened again with the new
  // record length.
  files.release(data_file_number(panel.number()));
  Env& env = files.env();
  check(env.rename_file(side, data), data);
  check(env.sync_directory(directory_of(data)), data);
  clear_mark(data);
}

void DataFileConversion::clear_mark(const std::string& path) {
  std::unique_ptr<File> file =
      open_or_raise(storage_.files().env(), path, Disposition::kOpenExisting);
  std::array<uint8_t, kMarkBytes> header{};
  Result<size_t> got = file->read(header);
  if (!got || *got < kMarkBytes ||
      !std::equal(std::begin(kMark), std::end(kMark), header.begin())) {
    return;
  }
  header.fill(0);
  check(file->seek(0), path);
  check(file->write(header), path);
  check(file->sync(), path);
}

bool DataFileConversion::interrupted(const PanelDefinition& panel) {
  return (panel.flags() & PanelDefinition::kIndexesChanged) ||
         storage_.files().env().file_exists(data_path(panel) + kSideSuffix);
}

bool DataFileConversion::finish_interrupted(int number) {
  std::optional<PanelDefinition> panel = panels_.definition(number);
  if (!panel) return false;
  Env& env = storage_.files().env();
  const std::string data = data_path(*panel);
  const std::string side = data + kSideSuffix;
  bool done = false;
  if (env.file_exists(side)) {
    done = true;
    std::array<uint8_t, kFileHeaderBytes> header{};
    bool made_for_this = false;
    bool whole = false;
    {
      std::unique_ptr<File> file = open_or_raise(env, side, Disposition::kOpenExisting);
      Result<size_t> got = file->read(header);
      made_for_this =
          got && *got == header.size() &&
          std::equal(std::begin(kMark), std::end(kMark), header.begin()) &&
          get_u32(header.data() + kFingerprintAt) == layout_fingerprint(*panel);
      // It was synced before the definition was committed: its records
      // are all there, of the definition's length.
      Result<uint64_t> size = file->size();
      const uint64_t length = get_u16(header.data() + kRecordLengthAt);
      whole = size && length == static_cast<uint64_t>(panel->record_length()) &&
              *size == kFileHeaderBytes + length * get_u24(header.data() + kCountAt);
    }
    if (made_for_this && !whole) {
      // The committed definition needs these records: neither file is
      // touched, and the panel is not opened.
      raise_disk_error(kErrorReadFailed, DiskFault::kRead, kDataErrorDos, side);
    }
    if (made_for_this) {
      put_side_file_in_place(*panel, side);  // and its mark cleared
    } else {
      // Written for a definition that was never committed.
      check(env.remove_file(side), side);
    }
  }
  // Indexes the designer changed are filled here unless a full
  // maintenance pass (which fills them itself) is under way.
  if ((panels_.existing(number).flags() & PanelDefinition::kIndexesChanged) &&
      !maintenance_pass_running()) {
    fill_marked_indexes(number);
    done = true;
  }
  return done;
}

void DataFileConversion::free_trees(const std::vector<uint32_t>& roots) {
  for (uint32_t root : roots) storage_.index_engine().free_tree(root);
}

void DataFileConversion::fill_marked_indexes(int number) {
  // The definition is read, given its new roots and saved under the
  // structure lock (within the designer's, or of its own when a panel is
  // opened); refused, the filling is left to a later opening.
  const StructureChange change(storage_.locks());
  if (!change.held()) return;
  PanelDefinition panel = panels_.existing(number);
  std::vector<uint8_t> marked;
  for (PanelIndex index : panel.indexes()) {
    // New indexes (no tree yet) and changed ones; one another station is
    // filling is left to it.
    const bool wanted = (index.flags & PanelIndex::kToBuild) || index.root == 0;
    if (!wanted || (index.flags & IndexDefinition::kFilling)) continue;
    // A tree begun before an interruption is only part of one.
    if (index.root != 0) storage_.index_engine().free_tree(index.root);
    index.root = storage_.index_engine().create_tree();
    index.flags = static_cast<uint8_t>(index.flags | PanelIndex::kMaintained);
    panel.put_index(index);
    marked.push_back(index.number);
  }
  if (marked.empty()) {
    clear_indexes_changed(number);
    return;
  }
  // The new roots are committed before keys go in, so that a crash while
  // filling leaves trees the next attempt frees.
  panels_.save(panel);
  RecordFile file(storage_, panel, data_path(panel));
  file.require_open();
  const uint32_t total = file.count();
  PanelIndexes indexes(storage_, panels_, collation_);
  indexes.use(panel, file);
  for (uint8_t index_number : marked) {
    if (!indexes.select(index_number)) continue;
    for (uint32_t n = 1; n <= total; ++n) {
      KeyBuffer key;
      // A record whose key is already there stays out, as in any build.
      if (indexes.key_of(index_number, file.read(n), key)) {
        (void)indexes.engine().index_insert(key, n);
      }
      if (n % ConversionProgress::kEvery == 0 || n == total)
        progress_.indexed(index_number, n, total);
    }
  }
  PanelDefinition built = panels_.existing(number);
  for (PanelIndex index : built.indexes()) {
    if (std::find(marked.begin(), marked.end(), index.number) == marked.end()) continue;
    index.flags = static_cast<uint8_t>(index.flags & ~PanelIndex::kToBuild);
    built.put_index(index);
  }
  panels_.save(built);
  clear_indexes_changed(number);
}

void DataFileConversion::clear_indexes_changed(int number) {
  PanelDefinition panel = panels_.existing(number);
  panel.set_flags(
      static_cast<uint8_t>(panel.flags() & ~PanelDefinition::kIndexesChanged));
  panels_.save(panel);
  sync_structure();
}

bool DataFileConversion::maintenance_pass_running() {
  FileTable& files = storage_.files();
  if (!files.is_open(kIndexFileNumber)) return false;
  FileControlBlock& f = files.at(kIndexFileNumber);
  return f.count != 0 && storage_.cache().read_u8(f, kMaintenanceMarkerAt) != 0;
}

void DataFileConversion::sync_structure() {
  FileTable& files = storage_.files();
  files.flush(kStructureFileNumber);
  files.sync(kStructureFileNumber);
  if (files.is_open(kIndexFileNumber)) {
    files.flush(kIndexFileNumber);
    files.sync(kIndexFileNumber);
  }
}

}  // namespace zq
