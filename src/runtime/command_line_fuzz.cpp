// Any command tail parses without a crash, and parsing is deterministic.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/command_line.h"

// Parses the raw input bytes as a command tail twice and aborts when the database, error or batch
// file differ between the runs, or when a log-in field or station identifier exceeds its limit of
// 25 or 15 characters.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view tail(reinterpret_cast<const char*>(data), size);
  zq::CommandLine a = zq::parse_command_line(tail);
  zq::CommandLine b = zq::parse_command_line(tail);
  if (a.database != b.database || a.error != b.error || a.batch_file != b.batch_file) std::abort();
  if (a.login_user.size() > zq::CommandLine::kMaxLoginField ||
      a.login_password.size() > zq::CommandLine::kMaxLoginField ||
      a.station_id.size() > zq::CommandLine::kMaxStationId) {
    std::abort();
  }
  (void)zq::work_directory_from_variable(tail);
  return 0;
}
