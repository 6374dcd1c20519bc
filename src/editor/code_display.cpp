/*
 * Turns the data bytes of an embedded code into the line that stands for it, and tells from the
 * kind whether a code takes its own line and which report section it begins. A label is a leading
 * rule, then short texts and numbers, then fill up to the width.
 */
#include "editor/code_display.h"

#include <algorithm>
#include <map>

#include "editor/code_templates.h"
#include "editor/line_layout.h"
#include "platform/coding.h"

namespace zq {

namespace {

constexpr uint8_t kSingleRule = 196;
constexpr uint8_t kDoubleRule = 205;

// Codes shown as a dashed line with one short text.
const std::map<uint8_t, int> kPlainLabels = {
    {11, 214}, {12, 168}, {13, 169}, {16, 172}, {17, 173},
    {22, 177}, {23, 178}, {24, 179}, {28, 187},
};
// Codes shown as a dashed line with one short text and data byte 1.
const std::map<uint8_t, int> kValueLabels = {
    {15, 171}, {19, 174}, {20, 175}, {21, 176}, {26, 185},
    {27, 186}, {30, 192}, {31, 207}, {32, 270},
};

// Bytes past the end read as 0, so a short or empty code still gets a label.
uint8_t byte(std::span<const uint8_t> d, size_t i) { return i < d.size() ? d[i] : 0; }

}  // namespace

bool code_has_own_line(uint8_t kind) {
  // Kinds above the column code, such as the attribute code 66, stay within the text line, as do
  // the three excluded by name.
  return kind <= kColumnCode && kind != kLineEndCode && kind != kFieldCode &&
         kind != kColumnCode;
}

int section_begun_by(std::span<const uint8_t> data) {
  const uint8_t kind = byte(data, 0);
  if (kind >= kSectionMarkerFirst && kind <= kSectionMarkerLast) return kind - 2;
  if (kind == kLinkedReportClose) {
    // Back in the section the linked report was inserted in.
    const uint8_t section = byte(data, 6);
    // A section is its marker's kind less 2, so a closing code that names no section falls back to
    // 6 - 2 = 4.
    return section != 0 ? section : kRecordSectionMarker - 2;
  }
  return 0;
}

std::vector<uint8_t> code_label_line(std::span<const uint8_t> data, int width,
                                     const ShortTexts& texts) {
  const uint8_t kind = byte(data, 0);
  std::string line;
  uint8_t fill = '-';
  auto text = [&](int t) { line += texts(t); };
  auto number = [&](unsigned n) { line += " " + std::to_string(n); };
  if (kind >= kSectionMarkerFirst && kind <= kSectionMarkerLast) {
    fill = kSingleRule;
    line.assign(25, static_cast<char>(fill));
    text(160 + kind - 2);
  } else if (kind == kLinkedReportClose) {
    fill = kDoubleRule;
    line.assign(25, static_cast<char>(fill));
    text(182 + byte(data, 3));
  } else if (kind == kLinkedReportOpen) {
    fill = kDoubleRule;
    line.assign(15, static_cast<char>(fill));
    text(180 + byte(data, 4));
    number(byte(data, 3));
    number(byte(data, 1));
  } else if (kind == 14) {
    line.assign(15, '-');
    number(byte(data, 1));
    text(170);
    number(byte(data, 2));
    // A third value of 0 is left out of the label.
    if (byte(data, 3) != 0) number(byte(data, 3));
  } else {
    line.assign(20, '-');
    if (auto p = kPlainLabels.find(kind); p != kPlainLabels.end()) {
      text(p->second);
    } else if (auto v = kValueLabels.find(kind); v != kValueLabels.end()) {
      text(v->second);
      number(byte(data, 1));
    } else if (kind == 18) {
      text(88);
      number(byte(data, 1));
      text(89);
      number(byte(data, 2));
    } else if (kind == kPageNumberCode) {
      text(184);
      // The 16-bit read needs both bytes of the number; a shorter code shows byte 1 alone.
      number(data.size() > 2 ? get_u16(data.data() + 1) : byte(data, 1));
    } else if (kind == 29) {
      text(187 + byte(data, 1));
    } else {
      number(kind);
    }
  }
  std::vector<uint8_t> out(line.begin(), line.end());
  // This pads with the fill or cuts a label that is too long; a negative width gives an empty
  // line.
  out.resize(static_cast<size_t>(std::max(0, width)), fill);
  return out;
}

}  // namespace zq
