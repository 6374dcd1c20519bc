// Fuzz target: a data file of the demo database made of arbitrary bytes
// (its control record included), read as zqtool dump and check read it:
// every record through its fields' pictures, and every index against the
// records. A numbered error is a sound outcome.
//
// Input: byte 0 picks the panel (1..4); the rest is the data file.

#include <cstddef>
#include <cstdint>

#include "tools/fuzz_demo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kDataFiles[] = {"/db/CUSTOMER.DAT", "/db/PRODUCT.DAT",
                                           "/db/ORDERS.DAT", "/db/LINES.DAT"};
  const zq::fuzzing::Files& sound = zq::fuzzing::demo_files();
  if (sound.empty() || size == 0) return 0;
  const int panel = data[0] % zq::fuzzing::kDemoPanels;
  zq::fuzzing::Files files = sound;
  files[kDataFiles[panel]].assign(data + 1, data + size);
  zq::MemoryEnv env;
  zq::fuzzing::write_files(env, files);
  zq::fuzzing::run_tool(env, {"dump", zq::fuzzing::kDemoStructure, std::to_string(panel + 1)});
  zq::fuzzing::run_tool(env, {"check", zq::fuzzing::kDemoStructure});
  return 0;
}
