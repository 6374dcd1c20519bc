// Fuzz target: an undo journal of arbitrary bytes beside the demo
// database, read by the journal's decoder and by zqtool check, which
// judges each entry against the data files.
//
// Input: the journal file's bytes.

#include <cstddef>
#include <cstdint>

#include "records/undo_journal.h"
#include "tools/fuzz_demo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)zq::decode_undo_journal({data, size});
  const zq::fuzzing::Files& sound = zq::fuzzing::demo_files();
  if (sound.empty()) return 0;
  zq::fuzzing::Files files = sound;
  files["/db/SHOP.CHG"].assign(data, data + size);
  zq::MemoryEnv env;
  zq::fuzzing::write_files(env, files);
  zq::UndoJournal journal(env);
  (void)journal.left_behind(zq::fuzzing::kDemoStructure);
  zq::fuzzing::run_tool(env, {"check", zq::fuzzing::kDemoStructure});
  return 0;
}
