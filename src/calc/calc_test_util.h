// Helpers shared by the calculation tests: the keyword list of the
// delivered system file, a compiler and an evaluator wired to fakes, and a
// printed form of results.

#ifndef ZQ_CALC_CALC_TEST_UTIL_H_
#define ZQ_CALC_CALC_TEST_UTIL_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "calc/calc_services.h"
#include "calc/compiler.h"
#include "calc/evaluator.h"
#include "calc/source_text.h"
#include "storage/content_stream.h"
#include "platform/memory_env.h"

namespace zq::testing {

// The list is built on the first call and shared afterwards. A word's place in it matters, since
// the compiler works with keyword numbers: the RESERVED entries keep places filled, so that
// RESERVED9 is the ninth word. Inserting or removing a word would shift the ones after it.
inline const std::vector<std::string>& delivered_keywords() {
  static const std::vector<std::string> k = {
      "RESERVED1", "RESERVED2", "RESERVED3", "OR",        "AND",       "NOT",
      "TODAY",     "NOW",       "RESERVED9", "IF",        "THEN",      "ELSE",
      "ENDIF",     "SELECTED",  "CHOOSE",    "CASE",      "GIVES",     "ENDCASE",
      "OTHERWISE", "ENDCHOOSE", "MIN",       "MAX",       "FIRSTWEEKDAY",
      "LASTWEEKDAY", "MONTHSTART", "MONTHEND", "YEAR",    "MONTH",     "DAY",
      "WEEKDAY",   "DATE",      "SQRT",      "STATION",   "VALUE",     "FORMAT",
      "READ",      "TRIM",      "MID",       "MATCHES",   "ABS",       "ROUND",
      "TEXT",      "STRING",    "LENGTH",    "WORD",      "LN",        "EXP",
      "FV",        "PMT",       "PV",        "RATE",      "NPER",      "NUM",
      "SAME",      "IGNORE",    "LOWER",     "CAPITALIZE"};
  return k;
}

// Both calls return at once instead of waiting for a key, and keep their numbers in call order for
// a test to compare.
class RecordingCalcMessages final : public CalcMessages {
 public:
  void message_and_wait(int text) override { texts.push_back(text); }
  void message_then_close(int screen) override { screens.push_back(screen); }
  std::vector<int> texts;
  std::vector<int> screens;
};

// Fields by the last byte of their path; reads are counted.
class MapFields final : public CalcFields {
 public:
  bool field_value(std::span<const uint8_t> path, CalcValue& out) override {
    // Counted before the checks, so a failed lookup is a read too.
    ++reads;
    // Paths through link fields are longer than two bytes and are reported as not found. The first
    // byte is ignored: a path of 1, 7 reads values[7].
    if (path.size() != 2) return false;
    auto it = values.find(path[1]);
    if (it == values.end()) return false;
    out = it->second;
    return true;
  }
  std::vector<uint8_t> long_text(uint32_t reference) override {
    auto it = long_texts.find(reference);
    // An unknown reference gives an empty stream, and this call does not change `reads`.
    return it == long_texts.end() ? std::vector<uint8_t>{} : it->second;
  }
  void set_number(int field, std::string_view number) {
    // Creates the field or overwrites its old value; the number is stored in packed form, not
    // scaled.
    values[field].set_number(decimal_parse(number));
  }
  void set_text(int field, std::string_view text) { values[field].set_text(text); }

  std::map<int, CalcValue> values;
  std::map<uint32_t, std::vector<uint8_t>> long_texts;
  int reads = 0;
};

class MapReportVariables final : public CalcReportVariables {
 public:
  bool report_variable(int n, CalcValue& out) override {
    auto it = values.find(n);
    if (it == values.end()) return false;
    out = it->second;
    return true;
  }
  std::map<int, CalcValue> values;
};

// A result as zqtool prints it: plain decimal numbers, texts as they are,
// line breaks of long texts as newlines.
inline std::string printed(CalcEvaluator& evaluator, const CalcResult& r) {
  // The result only views a buffer, so it has to be printed while that buffer still holds it.
  if (r.is_number()) return decimal_plain_text(r.number());
  if (r.type == CalcType::kLongText) {
    std::string out;
    const std::vector<uint8_t> content = evaluator.long_text(r);
    ContentReader reader(content);
    for (ContentItem item = reader.next(); item.kind != ContentItem::Kind::kEnd;
         item = reader.next()) {
      if (item.kind == ContentItem::Kind::kLineBreak) out += '\n';
      if (item.kind == ContentItem::Kind::kRun) out.append(item.bytes.begin(), item.bytes.end());
    }
    return out;
  }
  const auto d = r.data();
  return std::string(d.begin(), d.end());
}

// Members are constructed in the order they are declared, whatever the initializer list says. The
// conventions and keywords therefore have to stay above the compiler, and the messages and
// environment above the evaluator, because those constructors receive them.
struct CalcFixture {
  CalcFixture()
      : keywords(KeywordList::parse(KeywordList::encode(delivered_keywords()))),
        compiler(keywords, conventions),
        evaluator(conventions, messages, env) {
    // The evaluator is given the addresses of this fixture's own members. A test that needs other
    // sources can call the setters again.
    evaluator.set_fields(&fields);
    evaluator.set_report_variables(&report);
  }

  CompileResult compile(std::string_view source) {
    return compiler.compile(calculation_source_from_text(source));
  }
  // The printed value, or "error N".
  std::string run(std::string_view source) {
    const CompileResult c = compile(source);
    // A source that fails is not evaluated, and its error shows up only in the returned string,
    // such as "error 8" for a number without digits; `messages` records nothing for it.
    if (!c.ok()) return "error " + std::to_string(c.error.number);
    return printed(evaluator, evaluator.evaluate(c.code));
  }

  CalcConventions conventions;
  KeywordList keywords;
  CalcCompiler compiler;
  MemoryEnv env;
  RecordingCalcMessages messages;
  MapFields fields;
  MapReportVariables report;
  CalcEvaluator evaluator;
};

}  // namespace zq::testing

#endif  // ZQ_CALC_CALC_TEST_UTIL_H_
