// The character tables of a database as the utilities' editors change
// them, in the structure file:
//
//   table                 bytes  stored at
//   collating table       256    root 3, element 1
//   upper-case table      256    root 3, element 2
//   Alt-letter table      35     root 3, element 3: the characters Alt
//                                types with the keys of scan codes 16..50
//   Ctrl-letter table     26     root 3, element 4: Ctrl+A .. Ctrl+Z
//   month names           37     root 3, element 5
//   database settings     28     root 3, element 6
//   printer translation   256    root 2, element 1
//
// The letter editor shows the Alt entries of the letters A..Z; the entry
// of a letter is at kAltIndexOfLetter[letter - 'A'] in the Alt table (its
// scan code less 16).

#ifndef ZQ_UTILITIES_CHARACTER_TABLES_H_
#define ZQ_UTILITIES_CHARACTER_TABLES_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "storage/object_store.h"

namespace zq {

inline constexpr int kNationalTablesRoot = 3;
inline constexpr int kPrinterTablesRoot = 2;
inline constexpr int kCollatingElement = 1;
inline constexpr int kUpperCaseElement = 2;
inline constexpr int kAltLetterElement = 3;
inline constexpr int kCtrlLetterElement = 4;
inline constexpr int kMonthNamesElement = 5;
inline constexpr int kSettingsElement = 6;
inline constexpr int kPrinterTableElement = 1;

inline constexpr size_t kByteTableSize = 256;
inline constexpr size_t kAltLetterTableSize = 35;
inline constexpr size_t kCtrlLetterTableSize = 26;
inline constexpr int kLetters = 26;

inline constexpr std::array<uint8_t, kLetters> kAltIndexOfLetter = {
    14, 32, 30, 16, 2, 17, 18, 19, 7,  20, 21, 22, 34,
    33, 8,  9,  0,  3, 15, 4,  6,  31, 1,  29, 5,  28};

// The letter editor's two work tables: the Ctrl and the Alt character of
// each letter A..Z.
struct LetterTables {
  std::array<uint8_t, kLetters> ctrl{};
  std::array<uint8_t, kLetters> alt{};
};
LetterTables letter_tables(std::span<const uint8_t, kCtrlLetterTableSize> ctrl,
                           std::span<const uint8_t, kAltLetterTableSize> alt);
// Copies the work tables back; the Alt entries of the other keys stay.
void put_letter_tables(const LetterTables& tables,
                       std::span<uint8_t, kCtrlLetterTableSize> ctrl,
                       std::span<uint8_t, kAltLetterTableSize> alt);

// The stored element's bytes; nothing when the element does not exist.
std::optional<std::vector<uint8_t>> stored_table(ObjectStore& structure, int root,
                                                 int element);

// Writes `table` over the stored element; false (nothing written) when
// the element does not exist.
bool store_over_table(ObjectStore& structure, int root, int element,
                      std::span<const uint8_t> table);

// Replaces the stored element, or creates it when absent.
void store_table(ObjectStore& structure, int root, int element,
                 std::span<const uint8_t> table);

}  // namespace zq

#endif  // ZQ_UTILITIES_CHARACTER_TABLES_H_
