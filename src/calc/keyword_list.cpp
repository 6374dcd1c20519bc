/*
 * Converts the keyword list between its stored form and spellings, finds the number of a word, and
 * gives the opcode and argument count of a function keyword. parse() fills words_ in stored order,
 * and that order is the numbering, since find() returns the index plus one. A number from 21 to 57
 * can go on to function_info(), whose table is fixed in the code, so reordering the stored list
 * changes what its words mean.
 */
#include "calc/keyword_list.h"

#include "calc/byte_code.h"

namespace zq {

namespace {

// Keywords 21..57: opcode k + 43 except for 40, 42, 43, 46 and 47.
constexpr std::array<FunctionInfo, kLastFunctionKeyword - kFirstFunctionKeyword + 1>
    kFunctions = {{
        {kOpMinimum, 0},       // 21
        {kOpMaximum, 0},       // 22
        {kOpFirstWeekday, 2},  // 23
        {kOpLastWeekday, 2},   // 24
        {kOpMonthStart, 1},    // 25
        {kOpMonthEnd, 1},      // 26
        {kOpYear, 1},          // 27
        {kOpMonth, 1},         // 28
        {kOpDay, 1},           // 29
        {kOpWeekday, 1},       // 30
        {kOpDate, 3},          // 31
        {kOpSqrt, 1},          // 32
        {kOpStation, 1},       // 33
        {kOpValue, 1},         // 34
        {kOpFormat, 2},        // 35
        {kOpRead, 2},          // 36
        {kOpTrim, 1},          // 37
        {kOpMid, 3},           // 38
        {kOpMatches, 2},       // 39
        {kOpAbs, 1},           // 40
        {kOpRound, 2},         // 41
        {kOpJoinTrimmed, 1},   // 42
        {kOpJoin, 1},          // 43
        {kOpLength, 1},        // 44
        {kOpWord, 3},          // 45
        {kOpLn, 1},            // 46
        {kOpExp, 1},           // 47
        {kOpFutureValue, 5},   // 48
        {kOpPayment, 5},       // 49
        {kOpPresentValue, 5},  // 50
        {kOpRate, 5},          // 51
        {kOpPeriods, 5},       // 52
        {kOpNumber, 1},        // 53
        {kOpSame, 1},          // 54
        {kOpIgnore, 1},        // 55
        {kOpLower, 1},         // 56
        {kOpCapitalize, 1},    // 57
    }};

}  // namespace

// The table starts at keyword 21 and k is not checked here: k = 35 reads entry 14, kOpFormat with
// 2 arguments.
FunctionInfo function_info(int k) {
  return kFunctions[static_cast<size_t>(k - kFirstFunctionKeyword)];
}

KeywordList KeywordList::parse(std::span<const uint8_t> stored) {
  KeywordList list;
  size_t at = 0;
  while (at < stored.size() && stored[at] != 0) {
    const size_t length = stored[at];
    // An entry that would run past the data is dropped whole: in 2 'o' 'r' 3 'a' the second entry
    // would end at byte 7 of 5, so only "or" is kept.
    if (at + 1 + length > stored.size()) break;
    list.words_.emplace_back(reinterpret_cast<const char*>(stored.data() + at + 1), length);
    at += 1 + length;
  }
  return list;
}

std::vector<uint8_t> KeywordList::encode(const std::vector<std::string>& spellings) {
  std::vector<uint8_t> out;
  for (const std::string& s : spellings) {
    // A spelling must have 1 to 255 characters: its length is one byte, and parse() takes 0 as the
    // end of the list.
    out.push_back(static_cast<uint8_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  }
  out.push_back(0);
  return out;
}

int KeywordList::find(std::span<const uint8_t> word,
                      const std::array<uint8_t, 256>& collating) const {
  for (size_t k = 0; k < words_.size(); ++k) {
    const std::string& entry = words_[k];
    if (entry.size() != word.size()) continue;
    bool same = true;
    for (size_t i = 0; i < word.size() && same; ++i) {
      // The cast keeps characters above 127 from giving a negative index where char is signed.
      same = collating[word[i]] == collating[static_cast<uint8_t>(entry[i])];
    }
    if (same) return static_cast<int>(k + 1);
  }
  return 0;
}

}  // namespace zq
