// Checking a whole database: the object stores of its structure and text
// files, every panel definition, the index file's trees and free list,
// every index against the records of its data file, the counters, and
// the records' long texts against the objects of the text file.

#ifndef ZQ_TOOLS_DATABASE_CHECK_H_
#define ZQ_TOOLS_DATABASE_CHECK_H_

#include <string>
#include <vector>

#include "platform/env.h"

namespace zq {

// The problems found, each naming its place; empty when the database is
// sound.
std::vector<std::string> check_database(Env& env, const std::string& structure_path);

}  // namespace zq

#endif  // ZQ_TOOLS_DATABASE_CHECK_H_
