/*
 * Keeps the journal's name in the structure file and appends one transaction to the journal file
 * for each record reported as stored, changed or deleted. The three record calls share one path:
 * target looks the file up anew, a TransactionWriter builds the whole transaction as text, and
 * append puts it at the end of the file. Problems go to the user as message numbers and are not
 * returned to the caller. Setting and clearing the name are static and run under the structure
 * lock.
 */
#include "exchange/transaction_journal.h"

#include "exchange/transaction_writer.h"
#include "platform/dos_path.h"

namespace zq {

// An empty name stands for "no journal": a structure file that is not open, a root of 0 and an
// object without bytes all end that way, so callers test for empty alone.
std::string TransactionJournal::journal_name(Storage& storage) {
  if (!storage.files().is_open(kStructureFileNumber)) return {};
  ObjectStore& structure = storage.structure_store();
  const uint32_t pointer = structure.root_get(kJournalRoot);
  if (pointer == 0) return {};
  const std::span<const uint8_t> counted = structure.read(pointer).data();
  if (counted.empty()) return {};
  // The first byte counts the characters. It is cut to the bytes that follow it: a count of 12 in
  // an object of 9 bytes gives 8 characters instead of a read past the end.
  const size_t length = std::min<size_t>(counted[0], counted.size() - 1);
  std::string name(reinterpret_cast<const char*>(counted.data() + 1), length);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

std::optional<std::string> TransactionJournal::journal_path(bool* outside) {
  if (outside) *outside = false;
  const std::string name = journal_name(p_.storage);
  if (name.empty()) return std::nullopt;
  const std::string directory(
      directory_part(p_.storage.files().at(kStructureFileNumber).name));
  std::optional<std::string> path = path_inside(directory, name);
  // Both an unset journal and a name outside return nothing; only this branch sets `outside`, so
  // that target can tell the user here and stay silent when no journal is set.
  if (!path) {
    if (outside) *outside = true;
    return std::nullopt;
  }
  return resolve_existing_path(p_.env, *path);
}

JournalSetting TransactionJournal::set_journal_file(Env& env, Storage& storage,
                                                    std::string_view name) {
  const std::string directory(
      directory_part(storage.files().at(kStructureFileNumber).name));
  const std::optional<std::string> path = path_inside(directory, name);
  // The stored name has a single byte for its length, which makes 255 the longest that can be
  // kept.
  if (!path || name.size() > 255) return JournalSetting::kCannotCreate;
  // Root 9 is read and written under the structure lock, flushed before
  // it goes: another station may be drawing a number meanwhile.
  const StructureChange change(storage.locks());
  if (!change.held()) return JournalSetting::kStructureLocked;
  OpenOptions o;
  o.access = Access::kReadWrite;
  o.disposition = Disposition::kCreateAlways;
  o.no_follow = true;
  // The file is created before the root is touched: when that fails, the database keeps the
  // journal it had. A file already there under this name is emptied.
  if (!env.open_file(*path, o)) return JournalSetting::kCannotCreate;
  std::vector<uint8_t> counted{static_cast<uint8_t>(name.size())};
  counted.insert(counted.end(), name.begin(), name.end());
  ObjectStore& structure = storage.structure_store();
  if (const uint32_t old = structure.root_get(kJournalRoot); old != 0)
    structure.free(old);
  structure.root_set(structure.store(counted), kJournalRoot);
  storage.files().flush(kStructureFileNumber);
  return JournalSetting::kSet;
}

bool TransactionJournal::clear_journal_file(Storage& storage) {
  const StructureChange change(storage.locks());
  if (!change.held()) return false;
  ObjectStore& structure = storage.structure_store();
  const uint32_t old = structure.root_get(kJournalRoot);
  // No journal to clear counts as success; false is left for the lock alone.
  if (old == 0) return true;
  structure.root_set(0, kJournalRoot);
  structure.free(old);
  storage.files().flush(kStructureFileNumber);
  return true;
}

std::string TransactionJournal::header_data() {
  const LocalTime now = p_.env.local_time();
  return header_date(now) + " " + header_time(now) + " " +
         (p_.user ? p_.user() : std::string());
}

void TransactionJournal::tell(int message) {
  if (p_.notice) p_.notice(message);
}

std::optional<std::string> TransactionJournal::target() {
  bool outside = false;
  std::optional<std::string> path = journal_path(&outside);
  if (outside) tell(kCannotOpenText);
  return path;
}

void TransactionJournal::append(const std::string& path,
                                const std::string& transaction) {
  const std::string directory(directory_part(path));
  // A failed query of the free space does not stop the write, only a known shortage does. A
  // transaction of 200 bytes needs 200 + 4096 = 4296 bytes free.
  if (auto space = p_.env.free_disk_space(directory.empty() ? "." : directory);
      space && space.value() < transaction.size() + kDiskReserve) {
    tell(kDiskFullText);
    return;
  }
  OpenOptions o;
  o.access = Access::kReadWrite;
  o.no_follow = true;
  auto file = p_.env.open_file(path, o);
  if (!file) {
    tell(kCannotOpenText);
    return;
  }
  File& f = *file.value();
  const Result<uint64_t> size = f.size();
  const std::span<const uint8_t> bytes(
      reinterpret_cast<const uint8_t*>(transaction.data()), transaction.size());
  // The steps stop at the first failure, and each failure gives the same message. Seeking to the
  // size is what makes the write an append; the sync is asked for only while the database files
  // are synced too.
  if (!size || !f.seek(size.value()) || !f.write(bytes) ||
      (p_.storage.files().syncing() && !f.sync())) {
    tell(kCannotOpenText);
  }
}

void TransactionJournal::created(const OpenPanel& p) {
  const std::optional<std::string> path = target();
  if (!path) return;
  TransactionWriter writer(p_.storage, p_.national);
  append(*path, writer.created(p.definition, p.state.working, header_data()));
}

void TransactionJournal::changed(const OpenPanel& p, std::span<const uint8_t> before,
                                 const std::bitset<256>& changed) {
  const std::optional<std::string> path = target();
  if (!path) return;
  TransactionWriter writer(p_.storage, p_.national);
  // The record as it was goes along with the new one: an E transaction has to find the record by
  // its key before the new values are put into it.
  append(*path, writer.changed(p.definition, p.state.current_index, before,
                               p.state.working, changed, header_data()));
}

void TransactionJournal::deleted(const OpenPanel& p, std::span<const uint8_t> gone) {
  const std::optional<std::string> path = target();
  if (!path) return;
  TransactionWriter writer(p_.storage, p_.national);
  append(*path,
         writer.deleted(p.definition, p.state.current_index, gone, header_data()));
}

}  // namespace zq
