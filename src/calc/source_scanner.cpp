/*
 * Turns a calculation source into tokens in two stages. The constructor reads the whole content
 * stream once and flattens it into units_, one entry per character, line break or embedded code,
 * each with its own position. next() then moves the index at_ forward through that list: it passes
 * over blanks and comments, and the first unit left decides which reader builds the token. The
 * path of a field token is a view of the code's bytes, not a copy. Errors come back as tokens too,
 * with the position where they arose.
 */
#include "calc/source_scanner.h"

#include <algorithm>
#include <string_view>

#include "calc/compile_errors.h"
#include "storage/content_stream.h"

namespace zq {

namespace {

constexpr uint8_t kBlank = ' ';

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

bool is_reserved_keyword(int k) { return k == 1 || k == 2 || k == 3 || k == 9; }

Token error_token(int number, const SourcePosition& where) {
  Token t;
  t.kind = Token::Kind::kError;
  t.value = number;
  t.where = where;
  return t;
}

}  // namespace

SourceScanner::SourceScanner(std::span<const uint8_t> source, const KeywordList& keywords,
                             const CalcConventions& conventions)
    : keywords_(keywords), conventions_(conventions) {
  ContentReader reader(source);
  SourcePosition where;
  while (true) {
    where.offset = reader.position();
    // where.offset was read before this call moves the reader, so it is the start of the item and
    // not the byte behind it.
    const ContentItem item = reader.next();
    if (item.kind == ContentItem::Kind::kEnd) break;
    switch (item.kind) {
      case ContentItem::Kind::kRun:
        for (size_t i = 0; i < item.bytes.size(); ++i) {
          SourcePosition p = where;
          // The characters of a run start one byte after the item itself: in an item at offset 20
          // the third character (i = 2) gets offset 23.
          p.offset = where.offset + 1 + i;
          p.column = where.column + static_cast<int>(i);
          units_.push_back({Unit::Kind::kChar, item.bytes[i], {}, p});
        }
        where.column += static_cast<int>(item.bytes.size());
        break;
      case ContentItem::Kind::kLineBreak:
        units_.push_back({Unit::Kind::kLineBreak, 0, {}, where});
        ++where.line;
        where.column = 1;
        break;
      case ContentItem::Kind::kCode:
        units_.push_back({Unit::Kind::kCode, 0, item.bytes, where});
        ++where.column;
        break;
      case ContentItem::Kind::kEnd:
        break;
    }
  }
  end_ = where;
  // Held to the source size, so that an end token does not point past the source.
  end_.offset = std::min(reader.position(), source.size());
}

bool SourceScanner::is_letter(uint8_t c) const {
  const uint8_t u = conventions_.upper(c);
  return u >= 'A' && u <= 'Z';
}

bool SourceScanner::is_word_char(uint8_t c, bool has_letter) const {
  return is_digit(c) || is_letter(c) || c == conventions_.decimal_point() ||
         c == conventions_.thousands_separator() || (c == '.' && has_letter);
}

void SourceScanner::skip_blanks_and_comments() {
  while (at_ < units_.size()) {
    const Unit& u = units_[at_];
    if (u.kind == Unit::Kind::kLineBreak || (u.kind == Unit::Kind::kChar && u.c == kBlank)) {
      ++at_;
    } else if (at_char(at_, '/') && at_char(at_ + 1, '*')) {
      at_ += 2;
      while (at_ < units_.size() && units_[at_].kind != Unit::Kind::kCode &&
             !(at_char(at_, '*') && at_char(at_ + 1, '/'))) {
        ++at_;
      }
      // The loop stops at a "*" only when "/" follows, so testing the "*" is enough. At a code or
      // the end at_ stays where it is, and the outer loop deals with it.
      if (at_char(at_, '*')) at_ += 2;
    } else {
      return;
    }
  }
}

Token SourceScanner::next() {
  skip_blanks_and_comments();
  if (at_ >= units_.size()) {
    Token t;
    t.where = end_;
    return t;
  }
  const Unit& u = units_[at_];
  if (u.kind == Unit::Kind::kCode) return field_code(u);
  if (u.c == '"' || u.c == '\'') return text_literal();
  if (is_word_char(u.c, false)) return word();
  return operator_token();
}

Token SourceScanner::field_code(const Unit& u) {
  // The code is passed before its data is checked, so a bad one is reported once and the next call
  // goes on behind it.
  ++at_;
  const std::span<const uint8_t> data = u.code;
  // The count byte must exist before it is read, hence the order of the two tests. A path of 2
  // bytes needs 3 + 1 + 2 = 6 bytes of data; the picture behind it is not looked at.
  if (data.size() <= kFieldPathAt ||
      data.size() < kFieldPathAt + 1 + static_cast<size_t>(data[kFieldPathAt])) {
    return error_token(kErrorUnknownCharacter, u.where);
  }
  Token t;
  t.kind = Token::Kind::kField;
  t.where = u.where;
  t.path = data.subspan(kFieldPathAt + 1, data[kFieldPathAt]);
  return t;
}

Token SourceScanner::text_literal() {
  Token t;
  t.kind = Token::Kind::kText;
  t.where = units_[at_].where;
  const uint8_t quote = units_[at_].c;
  ++at_;
  while (at_ < units_.size()) {
    const Unit& u = units_[at_];
    if (u.kind == Unit::Kind::kCode) return t;  // the code is the next token
    ++at_;
    if (u.kind == Unit::Kind::kLineBreak) {
      t.text.push_back(kBlank);
    } else if (u.c == quote) {
      // A doubled quote is no escape: "a""b" gives two text tokens, a and b.
      return t;
    } else {
      t.text.push_back(u.c);
    }
  }
  return t;
}

Token SourceScanner::word() {
  const SourcePosition where = units_[at_].where;
  std::vector<uint8_t> chars;
  bool has_letter = false, has_digit = false;
  // has_letter covers the characters before this one. Where "." is neither decimal point nor
  // separator, 1.5 therefore stops after the 1, while A.5 is one word.
  while (at_ < units_.size() && units_[at_].kind == Unit::Kind::kChar &&
         is_word_char(units_[at_].c, has_letter)) {
    const uint8_t c = units_[at_].c;
    has_letter = has_letter || is_letter(c);
    has_digit = has_digit || is_digit(c);
    chars.push_back(c);
    ++at_;
  }
  Token t;
  t.where = where;
  if (!has_letter) {
    if (!has_digit) return error_token(kErrorNumberWithoutDigits, where);
    t.kind = Token::Kind::kNumber;
    t.number = decimal_parse(
        std::string_view(reinterpret_cast<const char*>(chars.data()), chars.size()),
        conventions_.decimal_point());
    return t;
  }
  // RVn: report variable n, when the rest is a number of a variable.
  if (chars.size() >= 3 && conventions_.upper(chars[0]) == 'R' &&
      conventions_.upper(chars[1]) == 'V') {
    int n = 0;
    bool digits_only = true;
    for (size_t i = 2; i < chars.size() && digits_only; ++i) {
      digits_only = is_digit(chars[i]);
      // The cap at 256 keeps long digit strings from overflowing and stays out of range: RV300
      // runs 3, 30, 256, fails the test below and is looked up as a keyword instead.
      n = std::min(n * 10 + (chars[i] - '0'), kMaxReportVariable + 1);
    }
    if (digits_only && n >= 1 && n <= kMaxReportVariable) {
      t.kind = Token::Kind::kReportVariable;
      t.value = n;
      return t;
    }
  }
  const int k = keywords_.find(chars, conventions_.collating);
  // Reserved numbers and those above kLastFunctionKeyword give the same error as a word that is
  // not found, so the caller cannot tell them apart.
  if (k == 0 || is_reserved_keyword(k) || k > kLastFunctionKeyword) {
    return error_token(kErrorUnknownWord, where);
  }
  t.kind = Token::Kind::kKeyword;
  t.value = k;
  return t;
}

Token SourceScanner::operator_token() {
  Token t;
  t.kind = Token::Kind::kOperator;
  t.where = units_[at_].where;
  const uint8_t c = units_[at_].c;
  // A line break or a code behind c gives 0 and so keeps "<" and "=" apart; the end of a run does
  // not, because runs are already joined in units_.
  const uint8_t c2 = at_ + 1 < units_.size() && units_[at_ + 1].kind == Unit::Kind::kChar
                         ? units_[at_ + 1].c
                         : 0;
  int length = 1;
  switch (c) {
    case '(': t.op = Operator::kOpenGroup; break;
    case ')': t.op = Operator::kCloseGroup; break;
    case '^': t.op = Operator::kPower; break;
    case '*': t.op = Operator::kMultiply; break;
    case '/':
      t.op = c2 == '/' ? Operator::kRemainder : Operator::kDivide;
      length = c2 == '/' ? 2 : 1;
      break;
    case '+': t.op = Operator::kAdd; break;
    case '-': t.op = Operator::kSubtract; break;
    case '=': t.op = Operator::kEqual; break;
    case '<':
      t.op = c2 == '>' ? Operator::kNotEqual : c2 == '=' ? Operator::kLessOrEqual : Operator::kLess;
      length = c2 == '>' || c2 == '=' ? 2 : 1;
      break;
    case '>':
      t.op = c2 == '=' ? Operator::kGreaterOrEqual : Operator::kGreater;
      length = c2 == '=' ? 2 : 1;
      break;
    case '[': t.op = Operator::kOpenArguments; break;
    case ';': t.op = Operator::kArgumentSeparator; break;
    case ']': t.op = Operator::kCloseArguments; break;
    default:
      // at_ stays on the character here, unlike after the errors of word() and field_code(), so a
      // further call of next() returns this error again.
      return error_token(kErrorUnknownCharacter, t.where);
  }
  at_ += static_cast<size_t>(length);
  return t;
}

}  // namespace zq
