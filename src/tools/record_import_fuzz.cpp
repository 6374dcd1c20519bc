// Fuzz target: arbitrary bytes imported into a panel of the demo database,
// as zqtool import and the record screen's import do. The first byte
// chooses the panel, the mode and the kind; whatever the rest holds, each
// record is stored or rejected, a numbered error is a sound outcome, and
// the database can still be checked.

#include <cstddef>
#include <cstdint>
#include <span>

#include "exchange/record_import.h"
#include "platform/control.h"
#include "tools/fuzz_demo.h"
#include "tools/record_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const zq::fuzzing::Files& sound = zq::fuzzing::demo_files();
  if (sound.empty()) return 0;
  zq::MemoryEnv env;
  zq::fuzzing::write_files(env, sound);
  const uint8_t choice = data[0];
  zq::ImportOptions options;
  options.mode = static_cast<zq::ImportMode>(choice % 3);
  if (choice & 0x80) options.format = zq::ImportFormat::merge();
  options.rejects_path = "/db/REJECTS.TXT";
  const int panel = 1 + (choice >> 2) % 4;
  try {
    zq::RecordSession session(env, zq::fuzzing::kDemoStructure);
    if (!session.opened()) return 0;
    zq::ApplyTarget target = session.target();
    const zq::ImportResult result = zq::import_records(
        target, panel, std::span<const uint8_t>(data + 1, size - 1), options);
    if (result.counts.added < 0 || result.counts.rejected < 0) __builtin_trap();
  } catch (const zq::ErrorAbort&) {
  }
  zq::fuzzing::run_tool(env, {"check", zq::fuzzing::kDemoStructure});
  return 0;
}
