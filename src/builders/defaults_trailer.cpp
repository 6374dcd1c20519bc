// Trailer of a program copy (little-endian; offsets from the first byte
// of the trailer, which ends the file):
//
//   offset   width  content
//   0        8      "ZQ26YDEF"
//   8        2      format version: 1
//   10       2      payload length n (862 in version 1)
//   12       n      payload (below)
//   12+n     4      CRC-32 (IEEE 802.3) of bytes 0 .. 11+n
//   16+n     4      trailer length: n + 28
//   20+n     8      "ZQ26YEND"
//
// Payload, version 1:
//
//   offset   width  content
//   0        47     not-enough-memory text: count byte 46, 46 characters
//   47       37     memory-release text: count 36, 36 characters
//   84       21     can't-find text: count 20
//   105      49     path prompt: count 48
//   154      16     new-report text: count 15
//   170      42     printer prompt: count 41
//   212      13     date picture: count 12 (a usable date picture)
//   225      10     time picture: count 9 (a usable time picture)
//   235      47     structure file name: count 46 (not blank)
//   282      47     system file name: count 46 (not blank)
//   329      15     status-line clock template
//   344      1      date order number (1, 2, 3, 5, 6 or 7)
//   345      1      decimal point: "." or ","
//   346      1      thousands separator: the other one of "." and ","
//   347      256    collating table
//   603      256    upper-case table
//   859      1      structure-definition cache size: 3, 7 or 8
//   860      1      run mode: 0 interactive, 1 fixed database
//   861      1      fixed-database flag: 1 exactly when the run mode is 1
//
// A count byte always holds its field's width; the characters are code
// page 437, padded with blanks, never a zero byte.

#include "builders/defaults_trailer.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/coding.h"
#include "values/national_settings.h"
#include "values/picture.h"

namespace zq {
namespace {

constexpr char kStartMagic[] = "ZQ26YDEF";
constexpr char kEndMagic[] = "ZQ26YEND";
constexpr size_t kMagicBytes = 8;
constexpr uint16_t kVersion = 1;
constexpr size_t kHeaderBytes = 12;  // start magic, version, payload length
constexpr size_t kFooterBytes = 16;  // checksum, trailer length, end magic
constexpr size_t kTablesBytes = 2 * 256;

constexpr size_t payload_bytes() {
  size_t n = 0;
  for (const FixedTextField& f : kFixedTextFields) n += 1 + f.width;
  return n + ProgramDefaults::kClockTemplateWidth + 3 + kTablesBytes + 3;
}
constexpr size_t kPayloadBytes = payload_bytes();
static_assert(kPayloadBytes == 862);
static_assert(kHeaderBytes + kPayloadBytes + kFooterBytes <= kMaxTrailerBytes);

bool is_separator(uint8_t c) { return c == '.' || c == ','; }

// Reads the payload's fields one after the other.
class PayloadReader {
 public:
  explicit PayloadReader(std::span<const uint8_t> payload) : p_(payload) {}
  uint8_t byte() { return p_[at_++]; }
  std::span<const uint8_t> bytes(size_t n) {
    std::span<const uint8_t> out = p_.subspan(at_, n);
    at_ += n;
    return out;
  }

 private:
  std::span<const uint8_t> p_;
  size_t at_ = 0;
};

DecodedTrailer damaged(std::string problem) {
  DecodedTrailer d;
  d.kind = DecodedTrailer::Kind::kDamaged;
  d.problem = std::move(problem);
  return d;
}

// Decodes and checks a version 1 payload of the right length into `out`;
// returns what was wrong, or "" when every value is sound.
std::string decode_payload(std::span<const uint8_t> payload, ProgramDefaults& out) {
  PayloadReader in(payload);
  for (const FixedTextField& f : kFixedTextFields) {
    const uint8_t count = in.byte();
    std::span<const uint8_t> chars = in.bytes(f.width);
    if (count != f.width) {
      return std::string("the ") + f.name + " has the count " + std::to_string(count) +
             " instead of " + std::to_string(f.width);
    }
    if (std::find(chars.begin(), chars.end(), 0) != chars.end()) {
      return std::string("the ") + f.name + " holds a zero byte";
    }
    out.*f.member = std::string(chars.begin(), chars.end());
  }
  if (!usable_date_time_picture(out.date_picture, true))
    return "the date picture is unusable";
  if (!usable_date_time_picture(out.time_picture, false))
    return "the time picture is unusable";
  if (trimmed_text(out.structure_file_name).empty())
    return "the structure file name is blank";
  if (trimmed_text(out.system_file_name).empty())
    return "the system file name is blank";
  std::span<const uint8_t> clock = in.bytes(out.clock_template.size());
  std::copy(clock.begin(), clock.end(), out.clock_template.begin());
  out.date_order = in.byte();
  if (!NationalSettings::is_order_number(out.date_order)) {
    return "the date order " + std::to_string(out.date_order) + " is no order number";
  }
  out.decimal_point = in.byte();
  out.thousands_separator = in.byte();
  if (!is_separator(out.decimal_point) || !is_separator(out.thousands_separator) ||
      out.decimal_point == out.thousands_separator) {
    return "the decimal point and thousands separator are not \".\" and \",\"";
  }
  std::span<const uint8_t> collating = in.bytes(256);
  std::copy(collating.begin(), collating.end(), out.collating.begin());
  std::span<const uint8_t> upper = in.bytes(256);
  std::copy(upper.begin(), upper.end(), out.upper_case.begin());
  out.structure_cache_size = in.byte();
  if (out.structure_cache_size != ProgramDefaults::kDefaultCacheSize &&
      out.structure_cache_size != ProgramDefaults::kLowMemoryCacheSize &&
      out.structure_cache_size != ProgramDefaults::kPlainCacheSize) {
    return "the cache size " + std::to_string(out.structure_cache_size) +
           " is not 3, 7 or 8";
  }
  out.run_mode = in.byte();
  const uint8_t fixed = in.byte();
  if (out.run_mode > 1)
    return "the run mode " + std::to_string(out.run_mode) + " is not 0 or 1";
  if (fixed != out.run_mode)
    return "the fixed-database flag does not match the run mode";
  out.fixed_database = fixed == 1;
  return "";
}

}  // namespace

uint32_t trailer_checksum(std::span<const uint8_t> bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : bytes) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

bool usable_date_time_picture(std::string_view text, bool date) {
  const std::string trimmed = trimmed_text(text);
  std::optional<Picture> p = picture_try_parse(trimmed, NationalSettings{});
  return p && (date ? p->is_date() : p->is_time());
}

std::vector<uint8_t> encode_defaults_trailer(const ProgramDefaults& d) {
  std::vector<uint8_t> out(kHeaderBytes);
  std::memcpy(out.data(), kStartMagic, kMagicBytes);
  put_u16(out.data() + 8, kVersion);
  put_u16(out.data() + 10, static_cast<uint16_t>(kPayloadBytes));
  for (const FixedTextField& f : kFixedTextFields) {
    out.push_back(static_cast<uint8_t>(f.width));
    const std::string text = fixed_text(d.*f.member, f.width);
    out.insert(out.end(), text.begin(), text.end());
  }
  out.insert(out.end(), d.clock_template.begin(), d.clock_template.end());
  out.push_back(d.date_order);
  out.push_back(d.decimal_point);
  out.push_back(d.thousands_separator);
  out.insert(out.end(), d.collating.begin(), d.collating.end());
  out.insert(out.end(), d.upper_case.begin(), d.upper_case.end());
  out.push_back(d.structure_cache_size);
  out.push_back(d.run_mode);
  out.push_back(d.fixed_database ? 1 : 0);
  const uint32_t checksum = trailer_checksum(out);
  const size_t body = out.size();
  out.resize(body + kFooterBytes);
  put_u32(out.data() + body, checksum);
  put_u32(out.data() + body + 4, static_cast<uint32_t>(out.size()));
  std::memcpy(out.data() + body + 8, kEndMagic, kMagicBytes);
  return out;
}

DecodedTrailer decode_defaults_trailer(std::span<const uint8_t> file_end) {
  if (file_end.size() > kMaxTrailerBytes) file_end = file_end.last(kMaxTrailerBytes);
  // No end mark: a program file as delivered.
  if (file_end.size() < kMagicBytes ||
      std::memcmp(file_end.last(kMagicBytes).data(), kEndMagic, kMagicBytes) != 0) {
    return {};
  }
  if (file_end.size() < kHeaderBytes + kFooterBytes)
    return damaged("the trailer is cut short");
  const size_t length = get_u32(file_end.data() + file_end.size() - 12);
  if (length < kHeaderBytes + kFooterBytes || length > file_end.size()) {
    return damaged("the trailer length " + std::to_string(length) + " is out of range");
  }
  std::span<const uint8_t> t = file_end.last(length);
  if (std::memcmp(t.data(), kStartMagic, kMagicBytes) != 0) {
    return damaged("the trailer has no start mark");
  }
  const uint16_t version = get_u16(t.data() + 8);
  if (version != kVersion)
    return damaged("the trailer version " + std::to_string(version) + " is unknown");
  const size_t payload = get_u16(t.data() + 10);
  if (payload != kPayloadBytes || length != kHeaderBytes + payload + kFooterBytes) {
    return damaged("the payload length " + std::to_string(payload) +
                   " does not fit the trailer");
  }
  const size_t body = kHeaderBytes + payload;
  if (trailer_checksum(t.first(body)) != get_u32(t.data() + body)) {
    return damaged("the trailer's checksum does not match");
  }
  DecodedTrailer d;
  if (std::string problem =
          decode_payload(t.subspan(kHeaderBytes, payload), d.defaults);
      !problem.empty()) {
    return damaged(problem);
  }
  d.kind = DecodedTrailer::Kind::kValid;
  d.trailer_bytes = length;
  return d;
}

}  // namespace zq
