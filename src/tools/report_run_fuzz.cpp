// Fuzz target: a report body as the structure file might hold it, any
// bytes, run over the demo database's order lines (panel 4, whose links
// reach the products and the orders) to a plain stream. The body scan and
// the run must refuse what they cannot use with a message; the sanitizers
// catch the rest. Each input starts from a fresh copy of the demo, since
// a body may assign and delete.

#include <cstddef>
#include <cstdint>
#include <sstream>

#include "platform/control.h"
#include "reports/stream_report_sink.h"
#include "tools/fuzz_demo.h"
#include "tools/report_database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zq;
  static MemoryEnv keyword_env;
  static const std::vector<uint8_t> keywords =
      testing::test_defaults(keyword_env).keywords;
  MemoryEnv env;
  fuzzing::write_files(env, fuzzing::demo_files());
  ReportDatabase db(env, fuzzing::kDemoStructure, keywords);
  if (!db.error().empty()) return 0;
  LoadedReport report;
  report.definition.set_panel(4);
  report.body.assign(data, data + size);
  report.body.push_back(0);
  std::ostringstream out;
  StreamReportSink sink(out, true);
  try {
    (void)db.run(report, sink);
  } catch (const ErrorAbort&) {
    // A numbered error (a damaged record, a full disk) is a sound end.
  }
  return 0;
}
