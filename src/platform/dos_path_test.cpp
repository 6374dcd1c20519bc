/*
 * Checks path_inside with a table of stored names, pairing each with the joined path or with
 * nothing when the name must be refused.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>

namespace zq {
namespace {

TEST(PathInside, NamesStayInsideTheDatabasesDirectory) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"CUST.DAT", "/db/CUST.DAT"},
      {"DATA\\CUST.DAT", "/db/DATA/CUST.DAT"},
      {"C:CUST.DAT", "/db/CUST.DAT"},
      {".\\DATA\\\\CUST.DAT", "/db/DATA/CUST.DAT"},
      {"DATA\\..\\CUST.DAT", "/db/CUST.DAT"},
      {"..\\CUST.DAT", std::nullopt},
      {"../../etc/passwd", std::nullopt},
      {"DATA/../../CUST.DAT", std::nullopt},
      {"/tmp/CUST.DAT", std::nullopt},
      {"C:\\ZQ\\CUST.DAT", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"DATA\\..", std::nullopt},
  };
  for (const auto& [stored, expected] : cases) {
    EXPECT_EQ(path_inside("/db/", stored), expected) << stored;
  }
  // An empty directory must add no leading slash, or the result would become absolute.
  EXPECT_EQ(path_inside("", "DATA\\CUST.DAT"), "DATA/CUST.DAT")
      << "the current directory";
  // The slash missing after the directory is supplied, giving the same path as "/db/" above.
  EXPECT_EQ(path_inside("/db", "CUST.DAT"), "/db/CUST.DAT");
}

}  // namespace
}  // namespace zq
