/*
 * Opens a database's files for shared reading and pulls its national data out of the structure
 * file. The results pass along as plain values: database_tables copies the elements into a
 * DatabaseTables, and database_national builds settings from that copy without going back to the
 * store. Only a structure file that cannot be opened makes opening fail.
 */
#include "tools/database_files.h"

#include <algorithm>

#include "storage/structure_file.h"

namespace zq {

namespace {

constexpr int kNationalTablesRoot = 3;
constexpr int kCollatingElement = 1;
constexpr int kUpperCaseElement = 2;
constexpr int kMonthsElement = 5;
constexpr int kSettingsElement = 6;

}  // namespace

bool open_database_for_reading(Storage& storage, const std::string& path,
                               std::vector<std::string>& missing) {
  FileTable& files = storage.files();
  if (!files.open_by_name(kStructureFileNumber, path, 32, kModeSharedRead,
                          FileTable::Fallback::kNone)) {
    return false;
  }
  if (!files.open_by_name(kTextFileNumber, companion_path(path, "TXX"), 32,
                          kModeSharedRead, FileTable::Fallback::kNone)) {
    missing.push_back("text file");
  }
  if (!files.open_by_name(kIndexFileNumber, companion_path(path, "IND"), 0,
                          kModeSharedRead, FileTable::Fallback::kNone)) {
    missing.push_back("index file");
  }
  return true;
}

DatabaseTables database_tables(ObjectStore& structure) {
  DatabaseTables t;
  // Identity comes first because copy() below leaves a table untouched when its element is absent
  // or too short, so byte 65 then still maps to 65.
  for (int c = 0; c < 256; ++c)
    t.collating[c] = t.upper_case[c] = static_cast<uint8_t>(c);
  auto bytes = [&](int element) -> std::vector<uint8_t> {
    const uint32_t p = structure.array_get(element, kNationalTablesRoot);
    if (p == 0) return {};
    const ObjectBuffer& b = structure.read(p);
    return {b.data().begin(), b.data().end()};
  };
  auto copy = [&](int element, CharacterTable& table) {
    const std::vector<uint8_t> b = bytes(element);
    // A longer element is cut to the table's size; a shorter one is ignored whole, so no table
    // ends up half stored and half identity.
    if (b.size() >= table.size()) std::copy_n(b.begin(), table.size(), table.begin());
  };
  copy(kCollatingElement, t.collating);
  copy(kUpperCaseElement, t.upper_case);
  t.month_block = bytes(kMonthsElement);
  t.settings_object = bytes(kSettingsElement);
  return t;
}

NationalSettings database_national(const DatabaseTables& tables) {
  NationalSettings national;
  national.upper_case_table = tables.upper_case;
  national.read_settings_object(tables.settings_object);
  if (!tables.month_block.empty()) national.read_month_block(tables.month_block);
  return national;
}

}  // namespace zq
