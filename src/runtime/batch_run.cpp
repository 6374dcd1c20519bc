/*
 * Reads a transaction file whole, applies it to the target and types the outcome on the output,
 * one line per refusal and the totals last.
 */
#include "runtime/batch_run.h"

#include "exchange/whole_file.h"
#include "platform/control.h"

namespace zq {

namespace {

constexpr int kReadFault = 30;

}  // namespace

bool run_batch(ApplyTarget& target, File& input, Output& output,
               const ApplyOptions& options) {
  const std::optional<std::vector<uint8_t>> bytes = read_whole_file(input);
  // Raised before any transaction is applied. This call must not return, since the next statement
  // dereferences bytes.
  if (!bytes) error_abort(kReadFault);
  const ApplyResult result = apply_transactions(target, *bytes, options);
  auto line = [&](const std::string& text) {
    output.type(text);
    output.newline();
  };
  for (const Rejection& r : result.rejected) {
    line("Refused at byte " + std::to_string(r.position) + " (" + r.header +
         "): " + r.reason);
  }
  // An early end is told after the refusals, so the totals below can be read as covering only the
  // part that ran.
  if (!result.ended_why.empty()) line("The run ended: " + result.ended_why);
  if (result.log_failed) line("Cannot write the log " + options.log_path);
  line("Applied " + std::to_string(result.applied) + ", refused " +
       std::to_string(result.rejected.size()));
  return result.all_applied();
}

}  // namespace zq
