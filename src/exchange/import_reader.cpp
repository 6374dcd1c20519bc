/*
 * Walks a byte buffer with one forward cursor, at_, and cuts it into records of values. The
 * constructor decides where the text starts; next() then collects values until one ends with
 * something other than a value separator. value() reads a single value through peek(), which
 * applies the merge filter. record_start_ is set before a record's first value, so record_bytes()
 * gives the raw, unfiltered bytes up to the cursor.
 */
#include "exchange/import_reader.h"

#include <algorithm>
#include <limits>

#include "platform/coding.h"

namespace zq {

namespace {

constexpr uint8_t kMergeValueEnd = 18;
constexpr uint8_t kMergeRecordEnd = 5;
// A document header: 0xFF "KZT", then the offset of the text at bytes 4..7.
constexpr uint8_t kDocumentMark = 0xFF;
constexpr size_t kDocumentHeaderSize = 8;
constexpr size_t kTextOffsetAt = 4;
// First bytes of a document of the other variant.
constexpr uint8_t kVariantStart1 = 14;
constexpr uint8_t kVariantStart2 = 222;

// A byte of a merge file as the record reading sees it.
int merge_filter(uint8_t c) {
  switch (c) {
    case '\r':
    case '\v':
    case '\t':
    case 0xA0:
      return ' ';
    case '\f':
    case 0x8C:
      return '\n';
    case 0xA9:
    case 0xAA:
    case 0xAB:
      return '-';
    default:
      return c;
  }
}

}  // namespace

ImportReader::ImportReader(std::span<const uint8_t> input, const ImportFormat& format)
    : input_(input), format_(format) {
  if (format_.kind != ImportFormat::kMerge || input_.empty()) return;
  if (input_.size() >= kDocumentHeaderSize && input_[0] == kDocumentMark &&
      input_[1] == 'K' && input_[2] == 'Z' && input_[3] == 'T') {
    document_ = true;
    // Clamping keeps the cursor inside the input: an offset of 0x7FFFFFFF in a 10-byte file puts
    // it at 10, and next() returns false.
    at_ = std::min<size_t>(get_u32(input_, kTextOffsetAt), input_.size());
  } else if (input_[0] == kVariantStart1 || input_[0] == kVariantStart2) {
    document_ = true;
    const auto end = std::find(input_.begin(), input_.end(), kMergeRecordEnd);
    at_ = end == input_.end() ? input_.size()
                              : static_cast<size_t>(end - input_.begin()) + 1;
  }
}

bool ImportReader::csv_mode() const {
  return format_.kind == ImportFormat::kDelimited && format_.separator_1 == ',' &&
         (format_.separator_2 == '\r' || !has_record_separator());
}

bool ImportReader::has_record_separator() const {
  if (format_.kind == ImportFormat::kMerge) return true;
  return format_.separator_2 != ' ' && format_.separator_2 != format_.separator_1;
}

int ImportReader::peek() const {
  if (at_ >= input_.size()) return -1;
  return format_.kind == ImportFormat::kMerge ? merge_filter(input_[at_]) : input_[at_];
}

void ImportReader::skip_document_codes() {
  if (!document_) return;
  // The control bytes of function codes; the separators, line ends and
  // the bytes the filter turns into text stay.
  while (at_ < input_.size()) {
    const uint8_t c = input_[at_];
    if (c >= 32 || c == kMergeValueEnd || c == kMergeRecordEnd || c == 0 || c == '\n' ||
        c == '\r' || c == '\t' || c == '\v' || c == '\f') {
      break;
    }
    ++at_;
  }
}

void ImportReader::skip_rest_of_line() {
  // The increment also steps over the line feed, so the next record starts on the following line.
  // The test is on the raw byte: a form feed in a merge file does not stop it.
  while (at_ < input_.size() && input_[at_++] != '\n') {
  }
}

ImportReader::End ImportReader::value(std::string& out, bool long_text) {
  const size_t limit =
      long_text ? std::numeric_limits<size_t>::max() : kShortValueLimit;
  auto keep = [&](int c) {
    // Characters over the limit are dropped but still consumed, so a cut value does not shift the
    // columns after it.
    if (out.size() < limit) out += static_cast<char>(c);
  };
  auto take = [&]() {
    skip_document_codes();
    const int c = peek();
    if (c >= 0) ++at_;
    return c;
  };
  const bool csv = csv_mode();
  if (csv && peek() == '"') {
    ++at_;
    // Inside the quotes commas, line ends and even a byte 0 are kept as text, so one record can
    // span several lines. The closing quote only leaves this loop; the one below goes on appending
    // to the same value.
    for (int c = take(); c != '"'; c = take()) {
      if (c < 0) return End::kInput;
      if (c == '\\') {
        // Taking the escaped character here hides it from the loop's test, so an escaped quote
        // does not close the value.
        c = take();
        if (c < 0) return End::kInput;
        if (c == 'n') c = '\n';
      }
      keep(c);
    }
  }
  for (;;) {
    const int c = take();
    if (c < 0) return End::kInput;
    if (c == format_.separator_1) return End::kValue;
    // A CR or LF as separator is left to the line-end branch below. Skipping the rest of the line
    // for a lone CR would swallow the next record.
    if (has_record_separator() && c == format_.separator_2 && c != '\r' && c != '\n') {
      skip_rest_of_line();
      return End::kRecord;
    }
    if (c == 0) return End::kRecord;
    if (c == '\r' || c == '\n') {
      if (c == '\r' && peek() == '\n') ++at_;
      if (!long_text || csv) return End::kRecord;
      keep('\n');
      continue;
    }
    keep(c);
  }
}

bool ImportReader::next(std::vector<std::string>& values,
                        const std::vector<bool>& long_text) {
  for (;;) {
    values.clear();
    // Dropped before the end test, so control codes at the end of a document do not make one more
    // empty record.
    skip_document_codes();
    if (at_ >= input_.size()) return false;
    record_start_ = at_;
    for (;;) {
      const size_t column = values.size();
      values.emplace_back();
      const End end =
          value(values.back(), column < long_text.size() && long_text[column]);
      if (end != End::kValue) break;
    }
    // A line with nothing on it (or a record separator alone) is no record.
    const bool nothing =
        values.size() == 1 && values[0].empty() &&
        std::all_of(record_bytes().begin(), record_bytes().end(), [&](uint8_t c) {
          // The raw bytes are checked because an empty value alone does not prove an empty line: a
          // CSV line holding just "" gives one empty value too, but its quotes make it a record.
          return c == '\r' || c == '\n' || c == 0 ||
                 (has_record_separator() && c == format_.separator_2) ||
                 (document_ && c < 32);
        });
    if (!nothing) return true;
  }
}

}  // namespace zq
