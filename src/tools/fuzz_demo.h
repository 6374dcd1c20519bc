// What the fuzz targets of the tools share: the demo database built once
// in a memory file system, a fresh memory file system holding its files
// (some of them damaged), and the tools run over it as a user runs them.

#ifndef ZQ_TOOLS_FUZZ_DEMO_H_
#define ZQ_TOOLS_FUZZ_DEMO_H_

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/memory_env.h"
#include "tools/database_builder.h"
#include "tools/tool_commands.h"
#include "tools/tools_test_util.h"

namespace zq::fuzzing {

inline constexpr const char* kDemoDirectory = "/db";
inline constexpr const char* kDemoStructure = "/db/SHOP.STR";
inline constexpr int kDemoPanels = 4;

using Files = std::map<std::string, std::vector<uint8_t>>;

// The files of the demo database (demo/shop.schema), by path.
inline const Files& demo_files() {
  static const Files files = [] {
    MemoryEnv env;
    Files out;
    if (!env.create_directory(kDemoDirectory)) return out;
    create_database(env, parse_schema(testing::demo_schema_source()), kDemoStructure,
                    testing::test_defaults(env));
    auto listed = env.list_directory(kDemoDirectory);
    if (!listed) return out;
    for (const DirEntry& e : listed.value()) {
      const std::string path = std::string(kDemoDirectory) + "/" + e.name;
      out[path] = env.contents(path);
    }
    return out;
  }();
  return files;
}

// Puts `files` into `env`.
inline void write_files(MemoryEnv& env, const Files& files) {
  (void)env.create_directory(kDemoDirectory);
  for (const auto& [path, bytes] : files) {
    auto f = env.open_file(path, {Access::kReadWrite, Sharing::kDenyNone,
                                  Disposition::kCreateAlways, false});
    if (f && !bytes.empty()) (void)f.value()->write_at(0, bytes);
  }
}

// Byte 0 of the input picks a cut (values below 32: the file keeps that
// many 32nds of its bytes); then (offset low, offset high, value) triples
// overwrite bytes of `file`.
inline void damage(std::vector<uint8_t>& file, const uint8_t* data, size_t size) {
  if (size == 0 || file.empty()) return;
  if (data[0] < 32) file.resize(file.size() * data[0] / 32);
  for (size_t at = 1; at + 3 <= size && !file.empty(); at += 3) {
    file[(data[at] | data[at + 1] << 8) % file.size()] = data[at + 2];
  }
}

// Runs zqtool with `args`; what it prints is dropped. A numbered error is
// reported by the tool itself; anything else escaping is a fault.
inline int run_tool(Env& env, const std::vector<std::string>& args) {
  std::ostringstream out, err;
  ToolContext context{env, out, err};
  return run_zqtool(context, args);
}

}  // namespace zq::fuzzing

#endif  // ZQ_TOOLS_FUZZ_DEMO_H_
