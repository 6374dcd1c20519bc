// What the tests of the tools share: the database defaults with the
// keyword list of the system file's sources, and the demo schema.

#ifndef ZQ_TOOLS_TOOLS_TEST_UTIL_H_
#define ZQ_TOOLS_TOOLS_TEST_UTIL_H_

#include <fstream>
#include <iterator>
#include <string>

#include "calc/keyword_list.h"
#include "tools/database_builder.h"
#include "console/system_file_source.h"

namespace zq::testing {

inline std::string source_file(const std::string& relative_path) {
  std::ifstream in(std::string(ZQ_SOURCE_DIR) + "/" + relative_path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline DatabaseDefaults test_defaults(Env& env) {
  DatabaseDefaults d = database_defaults(env, "");
  SystemFileContents c = default_system_file_contents();
  parse_system_file_source(source_file("sysfile/keywords.zqs"), "keywords.zqs", c);
  d.keywords = KeywordList::encode(c.keywords);
  return d;
}

inline std::string demo_schema_source() { return source_file("demo/shop.schema"); }

}  // namespace zq::testing

#endif  // ZQ_TOOLS_TOOLS_TEST_UTIL_H_
