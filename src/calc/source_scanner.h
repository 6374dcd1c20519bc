// The tokens of a calculation source.
//
// A source is a content stream (storage/content_stream.h): runs of
// characters, line breaks and embedded codes. The scanner reads it as one
// sequence of characters in which runs follow on from each other, a line
// break counts as a blank, and every embedded code is a field code:
//
//   field code data   offset  width  meaning
//                     0       1      kind (2, written by the field picker)
//                     1       1      width shown in the editor
//                     2       1      total kind (reports only)
//                     3       1      length m of the field path
//                     4       m      the path
//                     4 + m          the picture as a counted text
//
// Tokens, at the current character after blanks, line breaks and /* */
// comments (a comment also ends at a field code or the end):
//
//   field code       the path of the code
//   " or '           a text literal up to the same quote; a line break in
//                    it is a blank; a field code or the end ends it
//   word             the longest run of digits, letters (characters whose
//                    upper-case form is A..Z), decimal points and thousands
//                    separators, and "." once the word holds a letter:
//                    without letters a number, RVn (n 1..255) a report
//                    variable, otherwise a keyword
//   operator         ( ) ^ * / // + - = <> <= >= < > [ ; ]
//
// Errors: 8 a number without digits, 10 an unknown or reserved word, 11 an
// unknown character or a field code too short for its path.

#ifndef ZQ_CALC_SOURCE_SCANNER_H_
#define ZQ_CALC_SOURCE_SCANNER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "calc/calc_conventions.h"
#include "calc/keyword_list.h"
#include "values/packed_decimal.h"

namespace zq {

// Where a token starts: the byte offset in the content stream, and the
// line and column (from 1) as the editor shows them.
struct SourcePosition {
  size_t offset = 0;
  int line = 1;
  int column = 1;
};

enum class Operator : uint8_t {
  kOpenGroup,
  kCloseGroup,
  kPower,
  kMultiply,
  kDivide,
  kRemainder,
  kAdd,
  kSubtract,
  kEqual,
  kNotEqual,
  kLessOrEqual,
  kGreaterOrEqual,
  kLess,
  kGreater,
  kOpenArguments,
  kArgumentSeparator,
  kCloseArguments,
};

struct Token {
  enum class Kind : uint8_t {
    kEnd,
    kField,           // path
    kText,            // text
    kNumber,          // number
    kReportVariable,  // value: the variable's number
    kKeyword,         // value: the keyword's number
    kOperator,        // op
    kError,           // value: the error number
  };
  Kind kind = Kind::kEnd;
  SourcePosition where;
  std::span<const uint8_t> path;
  std::vector<uint8_t> text;
  PackedDecimal number;
  int value = 0;
  Operator op = Operator::kOpenGroup;
};

class SourceScanner {
 public:
  static constexpr int kFieldPathAt = 3;  // the path's count byte in a field code
  static constexpr int kMaxReportVariable = 255;

  SourceScanner(std::span<const uint8_t> source, const KeywordList& keywords,
                const CalcConventions& conventions);

  Token next();

 private:
  struct Unit {
    enum class Kind : uint8_t { kChar, kLineBreak, kCode } kind;
    uint8_t c = 0;
    std::span<const uint8_t> code;
    SourcePosition where;
  };

  bool at_char(size_t i, uint8_t c) const {
    return i < units_.size() && units_[i].kind == Unit::Kind::kChar && units_[i].c == c;
  }
  bool is_letter(uint8_t c) const;
  bool is_word_char(uint8_t c, bool has_letter) const;
  void skip_blanks_and_comments();
  Token field_code(const Unit& u);
  Token text_literal();
  Token word();
  Token operator_token();

  const KeywordList& keywords_;
  const CalcConventions& conventions_;
  std::vector<Unit> units_;
  SourcePosition end_;
  size_t at_ = 0;
};

}  // namespace zq

#endif  // ZQ_CALC_SOURCE_SCANNER_H_
