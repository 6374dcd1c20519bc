// A database opened by a tool for reading: the structure file, its text
// and index files, and the character tables it keeps.

#ifndef ZQ_TOOLS_DATABASE_FILES_H_
#define ZQ_TOOLS_DATABASE_FILES_H_

#include <string>
#include <vector>

#include "storage/collation.h"
#include "storage/storage.h"
#include "values/national_settings.h"

namespace zq {

// Opens the structure file at `path` and its text and index files beside
// it, all for shared reading. False when the structure file cannot be
// opened; a companion that cannot be opened is named in `missing` ("text
// file", "index file") and left closed.
bool open_database_for_reading(Storage& storage, const std::string& path,
                               std::vector<std::string>& missing);

// The collating and upper-case tables of the open database (elements 1
// and 2 of root 3); the identity where the database has none.
struct DatabaseTables {
  CharacterTable collating;
  CharacterTable upper_case;
  std::vector<uint8_t> month_block;      // empty when the database has none
  std::vector<uint8_t> settings_object;  // the national settings object
};
DatabaseTables database_tables(ObjectStore& structure);

// The national settings the tables hold (the defaults where they hold
// none).
NationalSettings database_national(const DatabaseTables& tables);

}  // namespace zq

#endif  // ZQ_TOOLS_DATABASE_FILES_H_
