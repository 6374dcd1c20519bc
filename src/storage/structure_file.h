// The structure file of a database: its signature, its creation with the
// initial roots and elements, and the upgrade of old minor versions.
//
// Signature (bytes 0..15 of a structure file):
//
//   offset  width  value
//   0       1      0xFF
//   1       3      "KZT"
//   4       4      0
//   8       1      10 (product type)
//   9       1      1 (file type)
//   10      1      1 (major version)
//   11      1      minor version: written as 3; 1..4 are accepted
//   12      4      0
//
// Roots and elements of a new structure file (after the 57-byte root
// table at subblock 3):
//
//   root 4   the panel list: an array object of 57 bytes (19 elements)
//   root 3   an array object of 28 bytes: element 1 the collating table
//            (256 bytes), 2 the upper-case table (256), 3 the Alt-letter
//            table (35), 4 the Ctrl-letter table (26), 5 the month names
//            with their leading byte (37), 6 the database settings (28)
//   root 2   an array object of 28 bytes: element 1 the printer
//            translation table (256 bytes)

#ifndef ZQ_STORAGE_STRUCTURE_FILE_H_
#define ZQ_STORAGE_STRUCTURE_FILE_H_

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "storage/object_store.h"
#include "storage/storage_notices.h"

namespace zq {

inline constexpr std::array<uint8_t, 16> kStructureSignature = {
    0xFF, 'K', 'Z', 'T', 0, 0, 0, 0, 10, 1, 1, 3, 0, 0, 0, 0};
inline constexpr int kSignatureMinorAt = 11;

enum class HeaderCheck {
  kCurrent,           // minor version 3 or 4
  kNeedsUpgrade,      // minor version 1 or 2
  kNotStructureFile,  // anything else, or fewer than 12 bytes
};

// The companion file of a structure file: the three letters after its last
// point replaced by `extension` ("TXX", "IND"), in lower case when the
// name ends in a lower-case letter.
std::string companion_path(const std::string& structure_path, std::string_view extension);

// Checks the first bytes of a file: bytes 1..9 as in the signature, major
// version 1, minor version 1..4.
HeaderCheck check_structure_header(std::span<const uint8_t> first_bytes);

// The running program's tables that a new database starts with.
struct NewDatabaseTables {
  std::array<uint8_t, 256> collating{};
  std::array<uint8_t, 256> upper_case{};
  std::array<uint8_t, 35> alt_letters{};
  std::array<uint8_t, 26> ctrl_letters{};
  std::array<uint8_t, 37> month_names{};
  std::array<uint8_t, 28> settings{};
  std::array<uint8_t, 256> printer_table{};
};

// Writes a new structure file into the store's file, which must be open
// and empty: the empty store, the signature, the root table and the
// objects above. The caller flushes.
// REQUIRES: store.file().count == 0.
void write_new_structure(ObjectStore& store, const NewDatabaseTables& tables);

// When the file's signature has minor version 1 or 2 and the file can be
// opened exclusively, shows the upgrade notice for 2.5 seconds and writes
// the signature with minor version 3. True when it was upgraded; a file
// that is not a structure file, is current, or is open elsewhere is left
// alone.
Result<bool> upgrade_structure_signature(Env& env, const std::string& path,
                                         StorageNotices& notices);

}  // namespace zq

#endif  // ZQ_STORAGE_STRUCTURE_FILE_H_
