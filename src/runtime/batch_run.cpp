#include "runtime/batch_run.h"

#include <array>

#include "platform/control.h"

namespace zq {

namespace {

constexpr int kReadFault = 30;

std::vector<uint8_t> read_all(File& input) {
  std::vector<uint8_t> bytes;
  std::array<uint8_t, 65536> buffer;
  if (!input.seek(0)) error_abort(kReadFault);
  for (;;) {
    const Result<size_t> n = input.read(buffer);
    if (!n) error_abort(kReadFault);
    if (n.value() == 0) return bytes;
    bytes.insert(bytes.end(), buffer.begin(),
                 buffer.begin() + static_cast<long>(n.value()));
  }
}

}  // namespace

bool run_batch(ApplyTarget& target, File& input, Output& output,
               const ApplyOptions& options) {
  const std::vector<uint8_t> bytes = read_all(input);
  const ApplyResult result = apply_transactions(target, bytes, options);
  auto line = [&](const std::string& text) {
    output.type(text);
    output.newline();
  };
  for (const Rejection& r : result.rejected) {
    line("Refused at byte " + std::to_string(r.position) + " (" + r.header +
         "): " + r.reason);
  }
  if (!result.ended_why.empty()) line("The run ended: " + result.ended_why);
  if (result.log_failed) line("Cannot write the log " + options.log_path);
  line("Applied " + std::to_string(result.applied) + ", refused " +
       std::to_string(result.rejected.size()));
  return result.all_applied();
}

}  // namespace zq
