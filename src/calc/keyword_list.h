// The keywords of the calculation language. Their spellings are data (screen
// 242 of the system file, so that each national edition spells them in its
// own language); the program knows a keyword only by its number, its
// position in the list counted from 1.
//
// Stored form of the list (screen 242):
//
//   offset  width  meaning
//   0       1      length L of the first keyword
//   1       L      its characters
//   ...            further keywords, each a length byte and characters
//   end     1      0
//
// Keyword numbers and their meanings:
//
//   1..3, 9  reserved: a calculation may not use them
//   4 or, 5 and, 6 not, 7 today, 8 now
//   10 if, 11 then, 12 else, 13 end of if
//   14 the selector, 15 start of a choice, 16 case, 17 then of a case,
//   18 end of a case, 19 otherwise, 20 end of a choice
//   21..57   functions (FunctionInfo)

#ifndef ZQ_CALC_KEYWORD_LIST_H_
#define ZQ_CALC_KEYWORD_LIST_H_

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zq {

enum Keyword : int {
  kKeywordOr = 4,
  kKeywordAnd = 5,
  kKeywordNot = 6,
  kKeywordToday = 7,
  kKeywordNow = 8,
  kKeywordIf = 10,
  kKeywordThen = 11,
  kKeywordElse = 12,
  kKeywordEndIf = 13,
  kKeywordSelector = 14,
  kKeywordChoose = 15,
  kKeywordCase = 16,
  kKeywordGives = 17,
  kKeywordEndCase = 18,
  kKeywordOtherwise = 19,
  kKeywordEndChoose = 20,
  kKeywordMinimum = 21,
  kKeywordMaximum = 22,
  kKeywordText = 42,
  kKeywordString = 43,
  kFirstFunctionKeyword = 21,
  kLastFunctionKeyword = 57,
};

// What a function keyword compiles to.
struct FunctionInfo {
  uint8_t opcode = 0;
  // Arguments it takes; 0 for the minimum and maximum, which take one or
  // more.
  int arguments = 0;
};

// REQUIRES: kFirstFunctionKeyword <= k <= kLastFunctionKeyword.
FunctionInfo function_info(int k);

class KeywordList {
 public:
  // The list from its stored form; a list cut short keeps the keywords
  // read up to the cut.
  static KeywordList parse(std::span<const uint8_t> stored);
  // The stored form of a list of spellings (code page 437).
  static std::vector<uint8_t> encode(const std::vector<std::string>& spellings);

  // The number of `word` (1..size()), or 0 when it is none of them: the
  // first keyword of the same length whose characters have the same
  // weights in `collating`, so that case does not count.
  int find(std::span<const uint8_t> word, const std::array<uint8_t, 256>& collating) const;

  int size() const { return static_cast<int>(words_.size()); }
  // REQUIRES: 1 <= k <= size().
  std::string_view spelling(int k) const { return words_[static_cast<size_t>(k - 1)]; }

 private:
  std::vector<std::string> words_;
};

}  // namespace zq

#endif  // ZQ_CALC_KEYWORD_LIST_H_
