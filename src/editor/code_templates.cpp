/*
 * Builds the data bytes of embedded codes, each function returning new vectors with the kind in
 * front. The byte positions must agree with code_label_line and section_begun_by, which read the
 * values back by fixed index.
 */
#include "editor/code_templates.h"

#include <algorithm>
#include <array>

#include "editor/line_layout.h"
#include "platform/coding.h"
#include "storage/content_stream.h"

namespace zq {

CodeData field_code(uint8_t width, uint8_t total_kind, std::span<const uint8_t> path,
                    std::string_view picture) {
  // The count has one byte, so the picture is cut at 255 to keep the count and the bytes in step.
  const size_t shown = std::min<size_t>(picture.size(), 255);
  CodeData d = {kFieldCode, width, total_kind, static_cast<uint8_t>(path.size())};
  d.insert(d.end(), path.begin(), path.end());
  d.push_back(static_cast<uint8_t>(shown));
  d.insert(d.end(), picture.begin(), picture.begin() + static_cast<long>(shown));
  return d;
}

CodeData field_template(FieldTemplate which) {
  switch (which) {
    case FieldTemplate::kDate:
      return field_code(8, 1, {}, "D99/99/9999");
    case FieldTemplate::kTime:
      return field_code(5, 2, {}, "TZ9:99");
    case FieldTemplate::kSystemValue3:
      return field_code(6, 3, {}, "GZZZZZ9");
    case FieldTemplate::kSystemValue4:
      // This kind uses the return after the switch, which also serves a value outside the enum.
      break;
  }
  return field_code(6, 4, {}, "GZZZZZ9");
}

CodeData attribute_code(int attribute, bool on) {
  const std::array<uint8_t, 5> data = attribute_code_data(attribute, on);
  return CodeData(data.begin(), data.end());
}

CodeData tab_code(uint16_t column) {
  // The two zeros make room for put_u16, which writes in place: column 11 gives 64, 11, 0.
  CodeData d = {kColumnCode, 0, 0};
  put_u16(d.data() + 1, column);
  return d;
}

CodeData page_number_code(uint16_t number) {
  CodeData d = {kPageNumberCode, 0, 0};
  put_u16(d.data() + 1, number);
  return d;
}

CodeData columns_code(uint8_t count, uint8_t width, uint8_t third) {
  return {14, count, width, third};
}

CodeData break_field_code(uint8_t field) { return {15, field, 0}; }

CodeData calculated_value_code(uint8_t variable, uint32_t calculation,
                               uint32_t source) {
  // Two 3-byte pointers follow at 2 and 5. At 8 bytes the code is not taken for the 4-byte
  // placeholder by complete_calculation.
  CodeData d(8, 0);
  d[0] = kCalculatedValueCode;
  d[1] = variable;
  put_u24(d.data() + 2, calculation);
  put_u24(d.data() + 5, source);
  return d;
}

std::vector<CodeData> linked_report_codes(uint8_t linked_panel, uint8_t report_panel,
                                          uint8_t link_field, uint8_t variant,
                                          uint8_t section) {
  std::vector<CodeData> codes;
  codes.push_back({kLinkedReportOpen, linked_panel, report_panel, link_field, variant,
                   0, section, 0});
  if (variant == 0) {
    for (uint8_t k = kSectionMarkerFirst; k <= kSectionMarkerLast; ++k)
      codes.push_back({k});
  } else {
    codes.push_back({kRecordSectionMarker});
  }
  // Here the panels are swapped and the variant sits at byte 3 instead of 4; the section is at
  // byte 6, where section_begun_by reads it.
  codes.push_back(
      {kLinkedReportClose, report_panel, linked_panel, variant, 0, 0, section});
  return codes;
}

}  // namespace zq
