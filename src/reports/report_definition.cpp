/*
 * Builds, checks and adjusts the bytes of a report definition, which the accessors read and write
 * in place, so the buffer must hold at least kBytes.
 */
#include "reports/report_definition.h"

#include "platform/coding.h"

namespace zq {

ReportDefinition::ReportDefinition() : bytes_(kBytes, 0) {
  // The size word does not count itself: 31 - 2 = 29.
  put16(0, static_cast<int>(kBytes - 2));
  bytes_[21] = kScreen;
}

std::optional<ReportDefinition> ReportDefinition::decode(std::span<const uint8_t> raw) {
  // The length is tested first, so the size word is read only when it is there; one below 29 is
  // refused.
  if (raw.size() < kBytes || get_u16(raw, 0) + 2u < kBytes) return std::nullopt;
  if ((raw[16] & kKindMask) > kMaxKind) return std::nullopt;
  return ReportDefinition(std::vector<uint8_t>(raw.begin(), raw.end()));
}

void ReportDefinition::set_kind(int kind) {
  bytes_[16] = static_cast<uint8_t>((bytes_[16] & ~kKindMask) | (kind & kKindMask));
}

bool ReportDefinition::force_destination() {
  const ReportDefinition before = *this;
  if (kind() >= kFirstExportKind) {
    bytes_[21] = static_cast<uint8_t>((bytes_[21] & ~kPrinter & ~kScreen) | kDiskFile);
    if (kind() <= 4) bytes_[16] |= kRawFile;
  }
  // Tested after the export step has cleared the printer bit, so an export is given no port.
  if ((bytes_[21] & kPrinter) != 0 && printer_port() == 0) set_printer_port(1);
  return !(before == *this);
}

int ReportDefinition::u16(size_t at) const { return get_u16(bytes_.data() + at); }
uint32_t ReportDefinition::u24(size_t at) const { return get_u24(bytes_.data() + at); }
void ReportDefinition::put16(size_t at, int v) {
  put_u16(bytes_.data() + at, static_cast<uint16_t>(v));
}
void ReportDefinition::put24(size_t at, uint32_t v) { put_u24(bytes_.data() + at, v); }

}  // namespace zq
