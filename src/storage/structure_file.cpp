/*
 * Recognizes, creates and upgrades structure files. Creation goes through an ObjectStore, and each
 * new object is hung on a root or an array element as soon as it is stored. The upgrade works on
 * the file directly: it reads the header, has check_structure_header classify it and rewrites the
 * signature only for an old minor version.
 */
#include "storage/structure_file.h"

#include <cctype>

#include <cassert>

namespace zq {

namespace {

constexpr int kPanelListRoot = 4;
constexpr int kNationalTablesRoot = 3;
constexpr int kPrinterTableRoot = 2;
constexpr int kPanelListBytes = 57;
constexpr int kSmallArrayBytes = 28;
// The upgrade notice stays this many delay units.
constexpr int kUpgradeNoticeUnits = 250;

}  // namespace

HeaderCheck check_structure_header(std::span<const uint8_t> first_bytes) {
  // The minor version at offset 11 is the last byte read here, so 12 bytes are the least that can
  // be judged.
  if (first_bytes.size() < 12) return HeaderCheck::kNotStructureFile;
  for (int i = 1; i <= 9; ++i) {
    if (first_bytes[i] != kStructureSignature[i]) {
      return HeaderCheck::kNotStructureFile;
    }
  }
  if (first_bytes[10] != 1) return HeaderCheck::kNotStructureFile;
  switch (first_bytes[kSignatureMinorAt]) {
    case 1:
    case 2:
      return HeaderCheck::kNeedsUpgrade;
    case 3:
    case 4:
      return HeaderCheck::kCurrent;
    default:
      return HeaderCheck::kNotStructureFile;
  }
}

void write_new_structure(ObjectStore& store, const NewDatabaseTables& t) {
  FileControlBlock& f = store.file();
  assert(f.count == 0);
  store.initialize();
  // The signature goes through the store's cache, so it too waits for the caller's flush.
  store.cache().write_bytes(f, 0, kStructureSignature);
  const std::vector<uint8_t> root_table(ObjectStore::kRootTableBytes, 0);
  store.store(root_table);  // lands at subblock 3

  const std::vector<uint8_t> panel_list(kPanelListBytes, 0);
  store.root_set(store.store(panel_list), kPanelListRoot);

  const std::vector<uint8_t> small_array(kSmallArrayBytes, 0);
  store.root_set(store.store(small_array), kNationalTablesRoot);
  const std::span<const uint8_t> national[] = {
      t.collating, t.upper_case, t.alt_letters,
      t.ctrl_letters, t.month_names, t.settings};
  // Elements count from 1 and the list from 0: element 4 takes national[3], the Ctrl letters. The
  // list's order is part of the file format.
  for (int element = 1; element <= 6; ++element) {
    store.array_set(store.store(national[element - 1]), element,
                    kNationalTablesRoot);
  }

  store.root_set(store.store(small_array), kPrinterTableRoot);
  store.array_set(store.store(t.printer_table), 1, kPrinterTableRoot);
}

Result<bool> upgrade_structure_signature(Env& env, const std::string& path,
                                         StorageNotices& notices) {
  // Exclusive access keeps others from changing the file between the check and the write.
  auto file = env.open_file(path, OpenOptions::from_dos_mode(kModeExclusiveReadWrite));
  if (!file) {
    // Open elsewhere (or not there): nothing to do now.
    if (file.dos_code() == kDosSharingViolation) return false;
    return file.status();
  }
  uint8_t header[16] = {};
  Result<size_t> n = (*file)->read_at(0, header);
  if (!n) return n.status();
  // Only the bytes really read are passed on, so a file under 12 bytes is refused for its length
  // and not judged by the buffer's zeros.
  if (check_structure_header(std::span<const uint8_t>(header, n.value())) !=
      HeaderCheck::kNeedsUpgrade) {
    return false;
  }
  notices.show_message(StorageNotices::kUpgradeMessage, {});
  notices.pause(kUpgradeNoticeUnits);
  if (Status s = (*file)->write_at(0, kStructureSignature); !s) return s;
  return true;
}

std::string companion_path(const std::string& structure_path, std::string_view extension) {
  const size_t slash = structure_path.rfind('/');
  const size_t dot = structure_path.rfind('.');
  // A point before the last slash belongs to a directory: with "TXX", "/a.b/shop" gives
  // "/a.b/shop.txx", and "/shop.str" gives "/shop.txx".
  const std::string base = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                               ? structure_path
                               : structure_path.substr(0, dot);
  const bool lower = !structure_path.empty() &&
                     std::islower(static_cast<unsigned char>(structure_path.back()));
  std::string ext(extension);
  if (lower) {
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return base + "." + ext;
}

}  // namespace zq
