// The layout of a word-processor merge file in a report body, grown one
// field at a time by the merge-form builder.
//
// Each field is written in the record section as its field code and a
// run holding byte 18 (end of field) with a line break, all before the
// line that holds the single byte 5 (end of record), which closes the
// record section. Its label goes in the report header as a line in bold;
// the header starts with a line holding byte 14 and ends with the lines
// 18 and 5, so that the labels read as a first record of field names:
//
//   {report-header}\x0e
//   {b}Label 1{/b}
//   {b}Label 2{/b}
//   \x12
//   \x05
//   {page-header} ... {record}{field 1}\x12
//   {field 2}\x12
//   \x05
//   {group-footer} ...
//
// What is missing is created: the report header marker at the start of
// the body, the record section marker before the first later section (or
// at the end), and the lines 14, 18 and 5 where they belong. Markers
// inside linked reports (between a code 63 and its code 10) are not the
// report's own and are passed over.

#ifndef ZQ_REPORTS_MERGE_FORM_BODY_H_
#define ZQ_REPORTS_MERGE_FORM_BODY_H_

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zq {

inline constexpr uint8_t kMergeFieldEnd = 18;
inline constexpr uint8_t kMergeRecordEnd = 5;
inline constexpr uint8_t kMergeHeaderStart = 14;

// `body` is a content stream with its end byte, or empty for an empty
// text; the result always has its end byte.
std::vector<uint8_t> add_merge_field(std::span<const uint8_t> body,
                                     std::span<const uint8_t> field_code);
std::vector<uint8_t> add_merge_label(std::span<const uint8_t> body,
                                     std::string_view label);

}  // namespace zq

#endif  // ZQ_REPORTS_MERGE_FORM_BODY_H_
