// How the editor shows an embedded code that stands on a line of its own
// (report section markers, linked reports, control codes): a labelled
// line as wide as the window, built from short texts of the system file.
//
//   kind                      line
//   3..9 section markers      25 x 196, text 160 + (kind - 2), fill 196
//   10 end of linked report   25 x 205, text 182 + variant, fill 205
//   11 12 13 16 17 22 23 28   20 x "-", texts 214 168 169 172 173 177
//                             178 187, fill "-"
//   14 columns                15 x "-", count, text 170, width, third
//   15 break field            20 x "-", text 171, field
//   18 assignment             20 x "-", text 88, n, text 89, field
//   19 20 21 26 27 30 31 32   20 x "-", texts 174 175 176 185 186 192
//                             207 270, n
//   24                        20 x "-", text 179
//   25 page number            20 x "-", text 184, the number
//   29                        20 x "-", text 187 + n
//   63 linked report          15 x 205, text 180 + variant, link field,
//                             linked panel, fill 205
//   other kinds up to 64      20 x "-", the kind as a number
//
// Numbers are shown in decimal after one blank.

#ifndef ZQ_EDITOR_CODE_DISPLAY_H_
#define ZQ_EDITOR_CODE_DISPLAY_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace zq {

// Short text t of the system file, as plain characters.
using ShortTexts = std::function<std::string(int)>;

inline constexpr uint8_t kLineEndCode = 1;
// Short text 129 marks a code 1 that directly follows a section marker.
inline constexpr int kEmptySectionLineText = 129;

// True for the kinds that take a line of their own.
bool code_has_own_line(uint8_t kind);
// The labelled line of such a code, exactly `width` characters.
std::vector<uint8_t> code_label_line(std::span<const uint8_t> data, int width,
                                     const ShortTexts& texts);
// The report section that a code begins (1 report header .. 7 report
// footer), or 0 when it begins none.
int section_begun_by(std::span<const uint8_t> data);

}  // namespace zq

#endif  // ZQ_EDITOR_CODE_DISPLAY_H_
