// The partner of an attribute code, in texts written byte by byte that
// mix bold with underline of both stored forms.

#include "editor/attribute_codes.h"

#include <gtest/gtest.h>

#include <vector>

#include "editor/text_model_test_util.h"

namespace zq {
namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kBoldOn = {254, 5, 66, 1, 1, 0, 1};
const Bytes kBoldOff = {254, 5, 66, 1, 1, 1, 0};
const Bytes kUnderlineOn = {254, 5, 66, 2, 2, 2, 3};
const Bytes kUnderlineOff = {254, 5, 66, 2, 2, 3, 2};
// Underline as texts written before kept it: bold's state numbers.
const Bytes kEarlierUnderlineOn = {254, 5, 66, 2, 1, 0, 1};
const Bytes kEarlierUnderlineOff = {254, 5, 66, 2, 1, 1, 0};
const Bytes kChar = {1, 'x'};

// The buffer positions of the codes, walking the buffer form: a run is
// its length, characters and length again; a code 254, L, data, L, 254.
std::vector<uint16_t> code_positions(const Bytes& form) {
  std::vector<uint16_t> out;
  for (size_t at = 1; at < form.size();) {
    if (form[at] == TextBuffer::kLineBreak) {
      at += 1;
    } else if (form[at] == TextBuffer::kCode) {
      out.push_back(static_cast<uint16_t>(at));
      at += 4u + form[at + 1];
    } else {
      at += 2u + form[at];
    }
  }
  return out;
}

TEST(AttributeCodes, APartnerSwitchesTheSameAttribute) {
  struct Case {
    const char* what;
    std::vector<Bytes> items;  // the stream's items, the end byte added
    size_t code;               // of the codes, the one asked about
    size_t partner;
  };
  const Case cases[] = {
      {"earlier underline on, a bold pair inside",
       {kEarlierUnderlineOn, kChar, kBoldOn, kChar, kBoldOff, kChar,
        kEarlierUnderlineOff},
       0,
       3},
      {"earlier underline off, bold opened inside",
       {kEarlierUnderlineOn, kChar, kBoldOn, kChar, kEarlierUnderlineOff, kChar,
        kBoldOff},
       2,
       0},
      {"bold on, earlier underline closed inside",
       {kBoldOn, kEarlierUnderlineOn, kChar, kEarlierUnderlineOff, kBoldOff},
       0,
       3},
      {"underline on, a bold pair inside",
       {kUnderlineOn, kChar, kBoldOn, kChar, kBoldOff, kUnderlineOff},
       0,
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes stream;
    for (const Bytes& item : c.items)
      stream.insert(stream.end(), item.begin(), item.end());
    stream.push_back(0);
    BufferFixture f;
    TextBuffer buffer(f.storage().files());
    buffer.open(f.texts().store(stream), &f.texts(), f.texts());
    const std::vector<uint16_t> codes = code_positions(buffer.contents());
    ASSERT_EQ(codes.size(), 4u);
    EXPECT_EQ(attribute_partner(buffer, codes[c.code]), codes[c.partner]);
    buffer.close();
  }
}

}  // namespace
}  // namespace zq
