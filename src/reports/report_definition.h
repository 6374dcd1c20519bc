// A report definition as held in memory: the object's size word, then its
// data, as the structure file's read buffer holds it (offset 0 is the size
// word, so the data written back starts at offset 2).
//
//   offset  width  field
//   0       16     object size (the store writes it)
//   3       16     panel the report belongs to
//   5       24     name item (counted text)
//   8       24     body item (a content stream)
//   11      8      left margin: blanks before every printed line
//   12      8      order index (0: none chosen)
//   15      8      top margin: blank lines at the top of every page
//   16      8      kind flags: bits 0-3 kind 0..6; bit 4 raw file; bit 5
//                  a bodiless report writes the list-window fields, bit 6
//                  all fields but derived ones and link markers (never
//                  both); bit 7 kind 1 writes a blank line after a record
//   17      16     page length in lines (0: no paging)
//   19      16     page gap in blank lines (0: end a page with a form feed)
//   21      8      destination flags: bits 0-2 destination (1 screen,
//                  2 disk file, 4 printer; 0 counts as 1); bit 3 overwrite
//                  the file (clear: append); bit 4 use the saved record
//                  selection; bit 5 take the records outside it; bit 7
//                  option 5 (kept, read by the report run)
//   22      8      first separator (kind 5)
//   23      8      second separator (kind 5)
//   24      24     output file name item (counted text)
//   27      24     saved record selection item
//   30      8      logical printer port 1..8 (0 in a new report: port 1)
//
// Bytes 2, 13 and 14 and anything after offset 30 are carried unchanged.

#ifndef ZQ_REPORTS_REPORT_DEFINITION_H_
#define ZQ_REPORTS_REPORT_DEFINITION_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zq {

class ReportDefinition {
 public:
  static constexpr size_t kBytes = 31;  // size word and data in memory
  static constexpr int kMaxKind = 6;
  static constexpr int kFirstExportKind = 3;

  // Kind flags.
  static constexpr uint8_t kKindMask = 0x0F;
  static constexpr uint8_t kRawFile = 0x10;
  static constexpr uint8_t kListFields = 0x20;
  static constexpr uint8_t kStoredFieldsOnly = 0x40;
  static constexpr uint8_t kBlankAfterRecord = 0x80;
  // Destination flags.
  static constexpr uint8_t kDestinationMask = 0x07;
  static constexpr uint8_t kScreen = 0x01;
  static constexpr uint8_t kDiskFile = 0x02;
  static constexpr uint8_t kPrinter = 0x04;
  static constexpr uint8_t kOverwrite = 0x08;
  static constexpr uint8_t kUseSelection = 0x10;
  static constexpr uint8_t kOutsideSelection = 0x20;
  static constexpr uint8_t kOptionFive = 0x80;

  // A new report: kind 0, the screen, no items.
  ReportDefinition();
  // The definition read from the store; nothing when it is too short to
  // hold the fields above or names a kind beyond 6.
  static std::optional<ReportDefinition> decode(std::span<const uint8_t> raw);
  // Size word and data, ready for ObjectStore::store_definition.
  const std::vector<uint8_t>& bytes() const { return bytes_; }

  int panel() const { return u16(3); }
  void set_panel(int panel) { put16(3, panel); }
  uint32_t name_item() const { return u24(5); }
  void set_name_item(uint32_t p) { put24(5, p); }
  uint32_t body_item() const { return u24(8); }
  void set_body_item(uint32_t p) { put24(8, p); }
  int left_margin() const { return bytes_[11]; }
  void set_left_margin(int n) { bytes_[11] = static_cast<uint8_t>(n); }
  int order_index() const { return bytes_[12]; }
  void set_order_index(int n) { bytes_[12] = static_cast<uint8_t>(n); }
  int top_margin() const { return bytes_[15]; }
  void set_top_margin(int n) { bytes_[15] = static_cast<uint8_t>(n); }
  uint8_t kind_flags() const { return bytes_[16]; }
  void set_kind_flags(uint8_t f) { bytes_[16] = f; }
  int kind() const { return bytes_[16] & kKindMask; }
  int page_length() const { return u16(17); }
  void set_page_length(int n) { put16(17, n); }
  int page_gap() const { return u16(19); }
  void set_page_gap(int n) { put16(19, n); }
  uint8_t destination_flags() const { return bytes_[21]; }
  void set_destination_flags(uint8_t f) { bytes_[21] = f; }
  // The destination bits, 0 read as the screen.
  int destination() const {
    const int d = bytes_[21] & kDestinationMask;
    return d == 0 ? kScreen : d;
  }
  uint8_t separator(int which) const { return bytes_[which == 1 ? 22 : 23]; }
  void set_separator(int which, uint8_t c) { bytes_[which == 1 ? 22 : 23] = c; }
  uint32_t file_item() const { return u24(24); }
  void set_file_item(uint32_t p) { put24(24, p); }
  uint32_t selection_item() const { return u24(27); }
  void set_selection_item(uint32_t p) { put24(27, p); }
  int printer_port() const { return bytes_[30]; }
  void set_printer_port(int port) { bytes_[30] = static_cast<uint8_t>(port); }

  // Kind bits set to `kind`, the other kind flags kept.
  void set_kind(int kind);
  // Exports (kinds 3 and up) go to a disk file only, and kinds 3 and 4 are
  // raw files; a printer without a port is port 1. Returns true when it
  // changed anything.
  bool force_destination();

  bool operator==(const ReportDefinition&) const = default;

 private:
  ReportDefinition(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  int u16(size_t at) const;
  uint32_t u24(size_t at) const;
  void put16(size_t at, int v);
  void put24(size_t at, uint32_t v);

  std::vector<uint8_t> bytes_;
};

// The name a new report gets.
inline constexpr std::string_view kNewReportName = "New Report";

}  // namespace zq

#endif  // ZQ_REPORTS_REPORT_DEFINITION_H_
