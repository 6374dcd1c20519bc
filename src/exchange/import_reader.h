// Reading the records of a file written by another program, value by
// value, in one of two forms:
//
//   kind 5  delimited text: `separator_1` ends a value, `separator_2` ends
//           a value and its record (the rest of that line is skipped;
//           a carriage return as `separator_2` is a line end). A
//           blank as `separator_2`, or one equal to `separator_1`, means
//           no record separator: records end at line ends.
//   kind 4  merge file: byte 18 ends a value, byte 5 a record. Carriage
//           return, vertical tab, tab and 0xA0 read as blanks; form feed
//           and 0x8C as line feeds; 0xA9, 0xAA, 0xAB as hyphens. A
//           document may start with 0xFF "KZT" and a 32-bit little-endian
//           offset (bytes 4 to 7) where its text starts; one whose first
//           byte is 14 or 222 starts after its first byte 5. The control
//           bytes of a document's function codes are dropped.
//
// In either kind a byte 0 ends the record, and a carriage return or line
// feed ends the value and the record (CR LF counts once), except in a
// long-text column outside CSV mode, where it is a line break inside the
// value. CSV mode (kind 5, `separator_1` ",", `separator_2` 13 or none)
// knows quoted values: a value whose first character is a double quote
// runs to the next double quote, a backslash and n inside it being a line
// break and a backslash and any other character that character; what
// follows the closing quote up to the separator still belongs to the
// value. A value of a short column keeps at most 80 characters. Line
// breaks are given as byte 10 in the values.
//
// The reader never fails: any bytes are some records.

#ifndef ZQ_EXCHANGE_IMPORT_READER_H_
#define ZQ_EXCHANGE_IMPORT_READER_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zq {

struct ImportFormat {
  static constexpr int kDelimited = 5;
  static constexpr int kMerge = 4;
  int kind = kDelimited;
  uint8_t separator_1 = ',';
  uint8_t separator_2 = '\r';

  // CSV: comma separated values, quotes understood.
  static ImportFormat csv() { return {}; }
  static ImportFormat merge() { return {kMerge, 18, 5}; }
};

class ImportReader {
 public:
  // Characters a value of a short column keeps.
  static constexpr size_t kShortValueLimit = 80;

  ImportReader(std::span<const uint8_t> input, const ImportFormat& format);

  // Reads the next record into `values` (as many as the record holds);
  // false at the end of the input. Column i is a long-text column when
  // `long_text[i]` is true. A line that holds nothing is no record.
  bool next(std::vector<std::string>& values, const std::vector<bool>& long_text);

  // The input bytes of the record last read, from its first byte to the
  // end of its record separator.
  std::span<const uint8_t> record_bytes() const {
    return input_.subspan(record_start_, at_ - record_start_);
  }
  uint64_t position() const { return at_; }

 private:
  enum class End { kValue, kRecord, kInput };

  bool csv_mode() const;
  bool has_record_separator() const;
  // The next byte through the kind's filter; -1 at the end.
  int peek() const;
  void skip_document_codes();
  // Reads one value; says what ended it.
  End value(std::string& out, bool long_text);
  void skip_rest_of_line();

  std::span<const uint8_t> input_;
  ImportFormat format_;
  bool document_ = false;  // a kind 4 document: its control bytes dropped
  size_t at_ = 0;
  size_t record_start_ = 0;
};

}  // namespace zq

#endif  // ZQ_EXCHANGE_IMPORT_READER_H_
