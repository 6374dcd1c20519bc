// Fuzz target: arbitrary bytes applied as a transaction file to the demo
// database, as zqtool apply and the batch run apply one: whatever the
// input, each transaction is applied or refused (to the log), a numbered
// error is a sound outcome, and the database can still be checked.

#include <cstddef>
#include <cstdint>
#include <span>

#include "exchange/transaction_apply.h"
#include "platform/control.h"
#include "tools/fuzz_demo.h"
#include "tools/record_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const zq::fuzzing::Files& sound = zq::fuzzing::demo_files();
  if (sound.empty()) return 0;
  zq::MemoryEnv env;
  zq::fuzzing::write_files(env, sound);
  try {
    zq::RecordSession session(env, zq::fuzzing::kDemoStructure);
    if (!session.opened()) return 0;
    zq::ApplyTarget target = session.target();
    zq::ApplyOptions options;
    options.log_path = "/db/ZQ{LOG}.PRB";
    const zq::ApplyResult result =
        zq::apply_transactions(target, std::span<const uint8_t>(data, size), options);
    if (result.position > size) __builtin_trap();
  } catch (const zq::ErrorAbort&) {
  }
  zq::fuzzing::run_tool(env, {"check", zq::fuzzing::kDemoStructure});
  return 0;
}
