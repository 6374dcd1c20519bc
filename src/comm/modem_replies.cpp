/*
 * Cuts the heard text at each CR or LF and compares every piece whole with a table of failures, a
 * later match overwriting an earlier one.
 */
#include "comm/modem_replies.h"

#include <array>
#include <utility>

namespace zq {

DialOutcome dial_outcome(std::string_view heard) {
  static constexpr std::array<std::pair<std::string_view, DialOutcome>, 5> kFailures = {
      {
          {"BUSY", DialOutcome::kBusy},
          {"NO CARRIER", DialOutcome::kNoCarrier},
          {"NO DIALTONE", DialOutcome::kNoDialTone},
          {"NO ANSWER", DialOutcome::kNoAnswer},
          {"ERROR", DialOutcome::kError},
      }};
  if (heard.empty()) return DialOutcome::kSilent;
  DialOutcome outcome = DialOutcome::kAnswered;
  size_t start = 0;
  // Text ending in a separator gives a last empty piece at start == size, which matches nothing;
  // end + 1 then ends the loop.
  while (start <= heard.size()) {
    size_t end = heard.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = heard.size();
    const std::string_view line = heard.substr(start, end - start);
    for (const auto& [text, failure] : kFailures) {
      if (line == text) outcome = failure;
    }
    start = end + 1;
  }
  return outcome;
}

}  // namespace zq
