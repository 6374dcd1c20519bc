/*
 * Masks the current destination bits, then adds bits back from the report's own.
 */
#include "reports/report_destination_bits.h"

#include "reports/report_sink.h"

namespace zq {
namespace {

constexpr int kKept[] = {3, 7, 5, 7};
constexpr int kRestored[] = {0, 4, 0, 2};
constexpr int kEntries = 4;

}  // namespace

int destinations_after_code_29(int current, int report_bits, int n,
                               bool shell_print_interface) {
  if (n < 0 || n >= kEntries) return current;
  const int m = shell_print_interface && n < 3 ? n + 2 : n;
  // Reached by n = 2 with the shell's interface: 2 + 2 = 4.
  if (m >= kEntries) return current;
  // For example, current 7 and m 2 give 7 & 5 = 5.
  const int bits = (current & kKept[m]) | (report_bits & kRestored[m]);
  return bits == 0 ? kReportScreen : bits;
}

}  // namespace zq
