// A small database written byte by byte from the tables of the file
// formats, not through ZQ's own writer: one panel of a text, a number and
// a date field with one index on the text, three records, its index and
// an empty text file. A writer and a reader that misread the formats the
// same way still disagree with these bytes.
//
// Structure file DB.STR (subblock u starts at byte 32 * u):
//
//   subblock  object (data bytes)
//   3-4       root table (57): root 3 at byte 107, root 4 at byte 110
//   5-6       panel list, root 4 (57): element 1 = the panel
//   7         national tables, root 3 (28): elements 1, 2 and 6
//   8-16      collating table (256), identity
//   17-25     upper-case table (256)
//   26        national settings (28): '.', ',', dates MDY, times HMS
//   27        the data file's name: counted "FIXED.DAT" and a 0 byte
//   28        the panel's screen text (a content stream of 23 bytes)
//   29-33     the panel definition (140), definition offset k at file
//             byte 32 * 29 + 2 + k
//   34        the end sentinel (count 34)
//
// The definition (offsets as held in memory, offset 0 the size word):
//
//   0 size 140, 2 the byte 1, 3 panel 1, 4 record length 16, 6 name,
//   9 attribute 7, 10-13 window 1 2 60 8, 14 field table 48,
//   16 descriptor area 73, 18 screen text, 21 flags 0x40 (laid out),
//   22-24 attributes 14 15 112, 36 index list 38
//   38  index 1: flags 0x01, root block 1, key field 1, no conditions
//   48  fields: 1 text of 10 at record offset 0, descriptor offset 0;
//       2 four-byte integer with 2 decimals at 10, descriptor 18;
//       3 date (two-byte integer, type modifier) at 14, descriptor 42
//   73  descriptors of 18, 24 and 27 bytes with the pictures "A10",
//       "G-ZZZ9.99" and "DMDYZ9/99/99"
//
// FIXED.DAT holds Carol 12.50 14 March 1919, Alice 3.00 2 September
// 1921 and Bob 100.25 30 May 1924 (records 1..3; a date is its number of
// days since 1 March 1900); DB.IND holds one leaf (block 1) with the keys
// of field 1 in order: Alice, Bob, Carol.

#ifndef ZQ_TESTS_HAND_WRITTEN_DATABASE_H_
#define ZQ_TESTS_HAND_WRITTEN_DATABASE_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zq::testing {

struct HandWrittenDatabase {
  static constexpr uint32_t kPanelDefinition = 29;  // its subblock
  static constexpr uint32_t kFieldTableAt = 48;     // definition offsets
  static constexpr uint32_t kIndexListAt = 38;
  static constexpr uint32_t kDescriptorAreaAt = 73;
  static constexpr uint32_t kDefinitionBytes = 142;  // with the size word

  // File name -> contents.
  static std::map<std::string, std::vector<uint8_t>> files();
  // The definition as held in memory (size word first).
  static std::vector<uint8_t> panel_definition();
  // The data file's records, 16 bytes each.
  static std::vector<uint8_t> records();
};

}  // namespace zq::testing

#endif  // ZQ_TESTS_HAND_WRITTEN_DATABASE_H_
