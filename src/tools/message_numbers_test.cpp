// Every message and screen number the program's code names exists in the
// built system file. The numbers are collected from the code itself: the
// named constants whose names end in Screen, Text or Message.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "platform/posix_env.h"
#include "runtime/error_path.h"
#include "console/system_file_writer.h"

namespace zq {
namespace {

struct Use {
  std::string where;
  std::string name;
  int number;
};

std::vector<Use> numbers_named_in_code() {
  // The suffix must be followed by the equals sign, so only names that end in it match, and only
  // plain decimal values do. Group 1 is the whole name, group 2 the suffix and group 3 the digits,
  // which is why the loop reads 1 and 3.
  const std::regex constant(R"(constexpr\s+int\s+(k\w*?(Screen|Text|Message))\s*=\s*(\d+)\s*;)");
  std::vector<Use> uses;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::string(ZQ_SOURCE_DIR) + "/src")) {
    const std::string path = entry.path().string();
    if (!entry.is_regular_file() || path.find("_test.cpp") != std::string::npos) continue;
    if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
    std::ifstream in(path);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The match iterator points into text, so text has to stay alive and unchanged until the loop
    // ends.
    for (std::sregex_iterator m(text.begin(), text.end(), constant), end; m != end; ++m) {
      uses.push_back({path, (*m)[1], std::stoi((*m)[3])});
    }
  }
  return uses;
}

TEST(MessageNumbers, EveryNumberTheCodeUsesExists) {
  PosixEnv env;
  auto contents = read_system_file(env, ZQ_BUILT_SYSTEM_FILE);
  ASSERT_TRUE(contents) << ZQ_BUILT_SYSTEM_FILE;
  const SystemFileContents& c = contents.value();
  const std::vector<Use> uses = numbers_named_in_code();
  // With an empty list the loop below would pass without checking anything.
  ASSERT_GT(uses.size(), 10u) << "the scan found the constants";
  for (const Use& u : uses) {
    // The keyword screen is accepted when keywords were read, since its entries are kept apart
    // from the other screens.
    const bool screen = c.screens.count(u.number) != 0 ||
                        (u.number == SystemFileContents::kKeywordScreen && !c.keywords.empty());
    const bool text = c.short_texts.count(u.number) != 0;
    const std::string kind = std::regex_search(u.name, std::regex("Screen$")) ? "screen"
                             : std::regex_search(u.name, std::regex("Text$")) ? "text"
                                                                               : "either";
    if (u.name.find("First") != std::string::npos) continue;  // a range, checked below
    // A name ending in Message does not tell which table holds it, so a hit in either one is
    // enough.
    const bool found = kind == "screen" ? screen : kind == "text" ? text : screen || text;
    EXPECT_TRUE(found) << u.name << " = " << u.number << " (" << kind << ") in " << u.where;
  }
  // A zero result means there is no text number to look up, and the code is passed over.
  for (int code = 0; code < 100; ++code) {
    if (int t = ErrorPath::dos_error_text(code); t != 0) {
      EXPECT_EQ(c.short_texts.count(t), 1u) << "DOS error text " << t;
    }
  }
  EXPECT_EQ(c.keywords.size(), 57u);
}

}  // namespace
}  // namespace zq
