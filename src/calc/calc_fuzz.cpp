// Random sources and random byte code through the compiler and the
// evaluator: nothing may crash, read out of bounds or hang.
//
// Input: a mode byte, then the data.
//   mode % 4 == 0   the data is a source written as text (source_text.h)
//   mode % 4 == 1   the data is a source as a raw content stream
//   mode % 4 == 2   the data is byte code
//   mode % 4 == 3   a text source, compiled, then its code changed at the
//                   positions and to the values of the last bytes
// Fields 1..9 give numbers (packed, scaled and malformed), texts, a long
// text and derived fields that evaluate the same code again (a bounded
// number of times).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "calc/calc_test_util.h"

namespace {

using zq::testing::CalcFixture;

class FuzzFields final : public zq::CalcFields {
 public:
  explicit FuzzFields(CalcFixture& f) : f_(f) {}

  bool field_value(std::span<const uint8_t> path, zq::CalcValue& out) override {
    if (path.empty()) return false;
    switch (path.back() % 10) {
      case 1: out.set_number(zq::decimal_parse("-12.75")); return true;
      case 2: out.set_text(std::string(path.size() * 40, 'w')); return true;
      case 3: out.set_long_text(3); return true;
      case 4: out.set_long_text(0xFFFFFFFF); return true;
      case 5:
        if (nested_ >= kMaxNestedRuns || code_ == nullptr) return false;
        ++nested_;
        {
          const zq::CalcResult& r = f_.evaluator.evaluate(*code_);
          out.type = r.type;
          out.length = r.length;
          std::copy(r.data().begin(), r.data().end(), out.bytes.begin());
        }
        return true;
      case 6: out.set_text(""); return true;
      case 7: out.set_number(-1275, 2); return true;
      case 8:  // a scaled number beyond its limits, as a faulty source might give
        out.type = zq::CalcType::kScaledNumber;
        out.length = zq::PackedDecimal::kSize;
        std::fill_n(out.bytes.begin(), out.length, uint8_t{0x7F});
        return true;
      default: return false;
    }
  }
  std::vector<uint8_t> long_text(uint32_t reference) override {
    if (reference != 3) return {};
    return zq::ContentWriter().text("long").line_break().text(std::string(300, 'q')).finish();
  }

  static constexpr int kMaxNestedRuns = 40;
  const std::vector<uint8_t>* code_ = nullptr;
  int nested_ = 0;

 private:
  CalcFixture& f_;
};

void evaluate(CalcFixture& f, FuzzFields& fields, const std::vector<uint8_t>& code) {
  fields.code_ = &code;
  fields.nested_ = 0;
  const zq::CalcResult& r = f.evaluator.evaluate(code);
  (void)f.evaluator.truth(r);
  (void)f.evaluator.long_text(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static CalcFixture* f = new CalcFixture();
  static FuzzFields* fields = new FuzzFields(*f);
  f->evaluator.set_fields(fields);
  const std::span<const uint8_t> rest(data + 1, size - 1);
  const std::string text(rest.begin(), rest.end());
  std::vector<uint8_t> code;
  switch (data[0] % 4) {
    case 0:
      code = f->compiler.compile(zq::calculation_source_from_text(text)).code;
      break;
    case 1:
      code = f->compiler.compile(rest).code;
      break;
    case 2:
      code.assign(rest.begin(), rest.end());
      break;
    case 3: {
      const size_t edits = std::min<size_t>(rest.size() / 3, 4);
      const std::string source = text.substr(0, text.size() - 2 * edits);
      code = f->compiler.compile(zq::calculation_source_from_text(source)).code;
      for (size_t e = 0; e < edits && !code.empty(); ++e) {
        const uint8_t* edit = rest.data() + rest.size() - 2 * (e + 1);
        code[edit[0] % code.size()] = edit[1];
      }
      break;
    }
  }
  if (f->evaluator.nesting() != 0) __builtin_trap();
  evaluate(*f, *fields, code);
  if (f->evaluator.nesting() != 0) __builtin_trap();
  return 0;
}
