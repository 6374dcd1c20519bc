// Building a database from a schema, and reading a database's schema back.

#ifndef ZQ_TOOLS_DATABASE_BUILDER_H_
#define ZQ_TOOLS_DATABASE_BUILDER_H_

#include <string>
#include <vector>

#include "platform/env.h"
#include "storage/structure_file.h"
#include "tools/schema.h"
#include "values/national_settings.h"

namespace zq {

// What a new database starts with: the tables of the system file
// `system_file` when it can be read, else the delivered defaults, and the
// keyword list its calculations are compiled with (empty without a system
// file).
struct DatabaseDefaults {
  NewDatabaseTables tables;
  std::vector<uint8_t> keywords;  // as screen 242 stores them
};
DatabaseDefaults database_defaults(Env& env, const std::string& system_file);

// Creates the database whose structure file is `structure_path` (its text,
// index and data files beside it) from `schema`. The whole schema is
// checked first: a bad one throws SchemaError (its line and the reason)
// and writes nothing. The structure file must not exist yet.
void create_database(Env& env, const Schema& schema, const std::string& structure_path,
                     const DatabaseDefaults& defaults);

// The schema of an existing database.
Schema describe_database(Env& env, const std::string& structure_path);

}  // namespace zq

#endif  // ZQ_TOOLS_DATABASE_BUILDER_H_
