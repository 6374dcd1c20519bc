// The data bytes of the embedded codes that the editor inserts (the kind
// first; the buffer adds the framing 254, L ... L, 254).
//
//   code                  L   data bytes
//   date field            16  2, 8, 1, 0, counted "D99/99/9999"
//   time field            11  2, 5, 2, 0, counted "TZ9:99"
//   system value 3 / 4    12  2, 6, 3 or 4, 0, counted "GZZZZZ9"
//   field                 ..  2, width, total kind, path length, path,
//                             counted picture
//   columns               4   14, count, width, third value
//   break field           3   15, field number, 0
//   calculated value      8   20, variable, two 24-bit object pointers
//   linked report         8   63, linked panel, report panel, link field,
//                             variant, 0, section, 0; then the section
//                             markers; then 10, report panel, linked
//                             panel, variant, 0, 0, section (L 7)
//   attribute a on        5   66, 2^(a-1), a, 2(a-1), 2(a-1)+1
//   attribute a off       5   66, 2^(a-1), a, 2(a-1)+1, 2(a-1)
//   single byte           1   11, 12, 13, 16, 17 or 65
//   one value             2   kind, n
//   page number           3   25, 16-bit number
//   code 22               4   22, 0, 0, 0
//   tab                   3   64, 16-bit column (0-based)

#ifndef ZQ_EDITOR_CODE_TEMPLATES_H_
#define ZQ_EDITOR_CODE_TEMPLATES_H_

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zq {

using CodeData = std::vector<uint8_t>;

inline constexpr uint8_t kSectionMarkerFirst = 3;  // report header
inline constexpr uint8_t kSectionMarkerLast = 9;   // report footer
inline constexpr uint8_t kRecordSectionMarker = 6;
inline constexpr uint8_t kLinkedReportClose = 10;
inline constexpr uint8_t kLinkedReportOpen = 63;
inline constexpr uint8_t kCalculatedValueCode = 20;
inline constexpr uint8_t kPageNumberCode = 25;

// Total kinds of the field templates (data byte 2).
enum class FieldTemplate : uint8_t {
  kDate = 1,
  kTime = 2,
  kSystemValue3 = 3,
  kSystemValue4 = 4
};

// A field code: `width` columns in the editor, the path of field numbers
// that leads to the field, and its picture (at most 255 bytes counted).
CodeData field_code(uint8_t width, uint8_t total_kind, std::span<const uint8_t> path,
                    std::string_view picture);
CodeData field_template(FieldTemplate which);
CodeData attribute_code(int attribute, bool on);
CodeData tab_code(uint16_t column);
CodeData page_number_code(uint16_t number);
CodeData columns_code(uint8_t count, uint8_t width, uint8_t third);
CodeData break_field_code(uint8_t field);
CodeData calculated_value_code(uint8_t variable, uint32_t calculation, uint32_t source);

// The linked-report pair in order: the opening code, the section markers,
// the closing code. Variant 0 holds the markers 3 to 9, variant 1 only 6.
std::vector<CodeData> linked_report_codes(uint8_t linked_panel, uint8_t report_panel,
                                          uint8_t link_field, uint8_t variant,
                                          uint8_t section);

}  // namespace zq

#endif  // ZQ_EDITOR_CODE_TEMPLATES_H_
