/*
 * Runs add_merge_field and add_merge_label over stored bodies and compare the whole result byte
 * for byte. Macros spell out the stored form of markers, single-byte lines, bold codes and fields,
 * so that a body and its expected form read as sequences of items. A case may add a field, a label
 * or both, always the field first.
 */
#include "reports/merge_form_body.h"

#include <gtest/gtest.h>

#include <string>

namespace zq {
namespace {

using Bytes = std::vector<uint8_t>;

// Stored forms: a section marker, a line break, a run of one byte.
constexpr uint8_t kCode = 254, kBreak = 255;
// A code is stored as 254, the count of its data bytes and the data, so MARKER(6) is 254, 1, 6.
#define MARKER(k) kCode, 1, k
// A run is its length and then its bytes, so ALONE(18) is 1, 18, 255: a line holding that byte and
// nothing else.
#define ALONE(c) 1, c, kBreak
#define BOLD_ON kCode, 5, 66, 1, 1, 0, 1
#define BOLD_OFF kCode, 5, 66, 1, 1, 1, 0

// Field 1 with picture U6, and field 2 with picture A20.
const Bytes kField1 = {2, 6, 0, 2, 1, 1, 2, 'U', '6'};
const Bytes kField2 = {2, 20, 0, 2, 1, 2, 3, 'A', '2', '0'};
// The same bytes as kField1 behind the code byte and the length 9. A vector cannot be spliced into
// a braced list, so array and macro must be changed together.
#define FIELD1 kCode, 9, 2, 6, 0, 2, 1, 1, 2, 'U', '6'
#define FIELD2 kCode, 10, 2, 20, 0, 2, 1, 2, 3, 'A', '2', '0'

struct Case {
  const char* what;
  Bytes body;
  Bytes field;        // added when not empty
  std::string label;  // added when not empty
  Bytes expected;
};

TEST(MergeFormBody, FieldsAndLabelsGoWhereTheMergeFileNeedsThem) {
  const Case cases[] = {
      {"a field into an empty body: the record section and its end",
       {},
       kField1,
       "",
       {MARKER(6), FIELD1, ALONE(18), ALONE(5), 0}},
      {"a label into an empty body: the header with its first and end lines",
       {},
       {},
       "Code",
       {MARKER(3), ALONE(14), BOLD_ON, 4, 'C', 'o', 'd', 'e', BOLD_OFF, kBreak,
        ALONE(18), ALONE(5), 0}},
      {"a second field and label go before the end lines already there",
       {MARKER(3), ALONE(14), BOLD_ON, 1, 'A', BOLD_OFF, kBreak, ALONE(18), ALONE(5),
        MARKER(4), ALONE('P'), MARKER(6), FIELD1, ALONE(18), ALONE(5), MARKER(7), 0},
       kField2,
       "B",
       {MARKER(3), ALONE(14), BOLD_ON,   1,          'A',       BOLD_OFF,
        kBreak,    BOLD_ON,   1,         'B',        BOLD_OFF,  kBreak,
        ALONE(18), ALONE(5),  MARKER(4), ALONE('P'), MARKER(6), FIELD1,
        ALONE(18), FIELD2,    ALONE(18), ALONE(5),   MARKER(7), 0}},
      {"text before any marker becomes the header; a record section ending "
       "mid-line gets its end on a line of its own",
       {2, 'H', 'i', kBreak, MARKER(6), 1, 'x', MARKER(8), 0},
       kField1,
       "L",
       {MARKER(3), ALONE(14), 2,         'H',       'i',       kBreak,    BOLD_ON, 1,
        'L',       BOLD_OFF,  kBreak,    ALONE(18), ALONE(5),  MARKER(6), 1,       'x',
        kBreak,    FIELD1,    ALONE(18), ALONE(5),  MARKER(8), 0}},
      {"a line holding 5 among other characters is no end of record",
       {MARKER(6), 2, 5, 'x', kBreak, 0},
       kField1,
       "",
       {MARKER(6), 2, 5, 'x', kBreak, FIELD1, ALONE(18), ALONE(5), 0}},
      {"the record section of a linked report is not the report's own",
       {MARKER(3), kCode, 8, 63, 2, 1, 0, 1, 0, 1, 0,
        MARKER(6), kCode, 7, 10, 1, 2, 1, 0, 0, 1, 0},
       kField1,
       "",
       {MARKER(3), kCode, 8,         63,        2,      1,         0,        1, 0,
        1,         0,     MARKER(6), kCode,     7,      10,        1,        2, 1,
        0,         0,     1,         MARKER(6), FIELD1, ALONE(18), ALONE(5), 0}},
  };
  for (const Case& c : cases) {
    Bytes body = c.body;
    if (!c.field.empty()) body = add_merge_field(body, c.field);
    if (!c.label.empty()) body = add_merge_label(body, c.label);
    EXPECT_EQ(body, c.expected) << c.what;
  }
}

}  // namespace
}  // namespace zq
