// The calculation evaluator: runs compiled byte code (byte_code.h) against
// the current record and returns one value.
//
// Evaluations nest: a calculation that reads a derived field makes the
// panels layer evaluate that field's calculation with the same evaluator.
// All of them share one value stack (value_stack.h), each above the point
// where it started; at most 13 are active at a time, and the fourteenth
// shows screen 272 and gives the number 0.
//
// Operands are taken as the operation needs them: a text as a number is
// read with the decimal point of the conventions (other characters
// skipped, a minus sign anywhere makes it negative); a number as a text is
// its plain decimal form; a long text as a text is its first 80
// characters, a line break read as a blank. The logical operations (not,
// and, or) test the truth of their operand, so a text is true when it is
// not blank.
//
// Byte code is checked as it runs: an unknown opcode, an operand or a jump
// beyond the end of the code stops the evaluation, which then gives an
// empty result (last_refused() tells). Jumps only go forward, so every
// evaluation ends.

#ifndef ZQ_CALC_EVALUATOR_H_
#define ZQ_CALC_EVALUATOR_H_

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "calc/calc_conventions.h"
#include "calc/calc_services.h"
#include "calc/calc_value.h"
#include "calc/long_texts.h"
#include "calc/value_stack.h"
#include "platform/env.h"
#include "storage/object_store.h"
#include "storage/wildcard.h"

namespace zq {

class CalcEvaluator {
 public:
  static constexpr int kMaxNesting = 13;
  static constexpr int kResultBufferBytes = 512;
  static constexpr int kMaxTextChars = 80;  // a long text read as text
  static constexpr int kMaxReportVariableBytes = 80;
  static constexpr int kMaxJoinedTextChars = 79;  // longer joins are long texts
  static constexpr int kMaxLineBreaks = 10;       // a number joined to a text
  static constexpr int kNestingLimitScreen = 272;
  static constexpr int kUnusablePictureText = 266;

  // The conventions are kept by reference (the open database may change
  // them); `clock` gives today and now.
  CalcEvaluator(const CalcConventions& conventions, CalcMessages& messages, Env& clock);
  CalcEvaluator(const CalcEvaluator&) = delete;
  CalcEvaluator& operator=(const CalcEvaluator&) = delete;

  // The sources of field values and report variables; nullptr (the
  // default) reads every field and variable as an empty text.
  void set_fields(CalcFields* fields) { fields_ = fields; }
  void set_report_variables(CalcReportVariables* report) { report_ = report; }
  // Keyword 33: the station identifier of the start-up option /SID (0) and
  // the log-in user name (1).
  void set_identity(std::string station_id, std::string user_name);

  // evaluate_calculation: runs the code object `code_pointer` of `store`.
  // Pointer 0 (no calculation) gives an empty result. `fill` 0 pads the
  // result buffer with blanks, any other value with zero bytes. The result
  // is valid until the next evaluation.
  const CalcResult& evaluate_calculation(uint32_t code_pointer, ObjectStore& store,
                                         uint8_t fill = 0);
  // The same for code in memory (with or without its end byte).
  const CalcResult& evaluate(std::span<const uint8_t> code, uint8_t fill = 0);

  // Truth of a result: a number when it is not zero, anything else when it
  // is not empty once trailing blanks are removed.
  bool truth(const CalcResult& result);
  // The content stream of a long-text result (valid until the next
  // outermost evaluation starts); empty for any other result.
  std::vector<uint8_t> long_text(const CalcResult& result);

  // The last evaluation met byte code it could not run.
  bool last_refused() const { return refused_; }
  int nesting() const { return depth_; }

 private:
  using Item = ValueStack::Item;

  // A text operand: up to 255 characters.
  struct Text {
    std::array<uint8_t, 256> bytes;
    size_t length = 0;
    std::span<const uint8_t> view() const { return {bytes.data(), length}; }
    std::span<uint8_t> chars() { return {bytes.data(), length}; }
  };

  const CalcResult& finish(uint8_t fill, bool have_result, const Item& item);
  bool run(std::span<const uint8_t> code);

  // Operands.
  Item pop() { return stack_.pop(floor_); }
  PackedDecimal number_of(const Item& item);
  PackedDecimal pop_number() {
    const Item item = pop();
    return item.is_number() ? PackedDecimal::from_bytes(item.data) : number_of(item);
  }
  int pop_int() { return decimal_to_int32(pop_number()); }
  void text_of(const Item& item, Text& out);
  void pop_text(Text& out) { text_of(pop(), out); }
  bool truth_of(const Item& item);
  bool pop_truth();
  std::vector<uint8_t> long_text_of(const Item& item);
  uint32_t reference_of(const Item& item) const;

  // Results.
  void push(CalcType type, std::span<const uint8_t> data) {
    stack_.push(type, data.data(), static_cast<int>(data.size()));
  }
  void push_item(const Item& item) { stack_.push(item.type, item.data, item.length); }
  void push_number(const PackedDecimal& x) {
    stack_.push(CalcType::kNumber, x.bytes.data(), PackedDecimal::kSize);
  }
  void push_int(int n) { push_number(decimal_from_int32(n, 0)); }
  void push_text(std::span<const uint8_t> text) { push(CalcType::kText, text); }
  void push_value(const CalcValue& value, int max_text);
  void push_long_text(std::vector<uint8_t> content, const Item& fallback);

  // Operations.
  // Operation `op` of takes_two_numbers() on the number whose data lies at
  // `left` on the stack (ValueStack::number_pair) and the one whose eight
  // bytes are at `right`, scaled or packed; the result replaces the left
  // one. Sums, differences, products, comparisons, minima and maxima are
  // taken in the scaled form when both operands have it or can take it
  // and the result fits it (decimal_scaled.h); all others in the packed.
  void on_numbers(uint8_t op, uint8_t* left, const uint8_t* right, bool right_scaled);
  // Its two ways; the first is false when the scaled form cannot give the
  // result.
  bool on_scaled_numbers(uint8_t op, uint8_t* left, const uint8_t* right,
                         bool right_scaled);
  void on_packed_numbers(uint8_t op, uint8_t* left, const uint8_t* right,
                         bool right_scaled);
  // on_numbers() on the top two items (ValueStack::number_pair), the
  // main loop's way: the operations are kept out of the loop itself.
  void on_number_pair(uint8_t op, uint8_t* left);
  // The same when `op` comes right after an operand that is the number
  // `right`, before it is pushed: with a number on top of the stack and
  // room for the push, `op` is carried out on the two as if `right` had
  // been pushed, and true tells the caller to skip `op`.
  bool on_top_number(uint8_t op, const uint8_t* right, bool right_scaled);
  // on_top_number() for the number literal whose eight bytes are at
  // `literal`, in its scaled form when it has one.
  bool on_top_literal(uint8_t op, const uint8_t* literal);
  void arithmetic(uint8_t op);
  int compare(const Item& left, const Item& right);
  void join(bool trim);
  void choice_start();
  void choice_end();
  void selector();
  // Pushes the field `path` names, or, for a number, hands it to the
  // operation `next_op` that follows (on_top_number); true when it did.
  bool field(std::span<const uint8_t> path, uint8_t next_op);
  void report_variable(int n);
  bool date_function(uint8_t op);
  bool text_function(uint8_t op);
  bool money_function(uint8_t op);
  void format(bool read);
  void matches();
  void station();

  const CalcConventions& conventions_;
  // The value of a comparison that holds.
  const PackedDecimal one_ = decimal_from_int32(1, 0);
  // The scaled forms of the number literals met last: the code holds them
  // packed, and a calculation runs again for every record. Found by the
  // literal's bytes; eight zero bytes (zero) is its own scaled form.
  struct LiteralForm {
    uint64_t packed = 0;
    bool scaled = true;
    std::array<uint8_t, PackedDecimal::kSize> bytes{};
  };
  static constexpr int kLiteralFormsBits = 4;
  std::array<LiteralForm, size_t{1} << kLiteralFormsBits> literal_forms_{};
  // The pattern of the last matches[], its storage kept for the next.
  WildcardPattern pattern_;
  CalcMessages& messages_;
  Env& clock_;
  CalcFields* fields_ = nullptr;
  CalcReportVariables* report_ = nullptr;
  std::string station_id_;
  std::string user_name_;

  ValueStack stack_;
  int floor_ = 0;  // where the running evaluation's items start
  int frame_ = 0;  // just above the selector of the innermost choice; 0: none
  int depth_ = 0;
  bool refused_ = false;
  LongTextStore long_texts_;
  std::array<std::vector<uint8_t>, kMaxNesting> code_copies_;
  std::array<uint8_t, kResultBufferBytes> result_buffer_;
  uint8_t result_fill_ = ' ';  // what the buffer holds beyond result_.length
  CalcResult result_;
};

}  // namespace zq

#endif  // ZQ_CALC_EVALUATOR_H_
