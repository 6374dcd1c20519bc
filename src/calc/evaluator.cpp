/*
 * Runs calculation byte code in one forward pass over a value stack and copies the topmost value
 * into a reused result buffer. evaluate_calculation copies stored code and hands it to evaluate,
 * which opens a nesting level, lets run carry out the operations and has finish write the result.
 * Operations on two numbers work in place on the stack, first in scaled form and then, where that
 * fails, in packed form; other operands are popped and converted. Nested evaluations share the
 * stack, the long texts and the result buffer, so a result must be used before the next
 * evaluation.
 */
#include "calc/evaluator.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "calc/byte_code.h"
#include "calc/decimal_math.h"
#include "calc/text_functions.h"
#include "platform/coding.h"
#include "values/calendar.h"
#include "values/decimal_scaled.h"

namespace zq {

namespace {

constexpr uint8_t kBlank = ' ';

// The view copies nothing and is good only as long as the bytes stay in place.
std::string_view as_chars(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// This is a range test, so the comparison opcodes must keep consecutive values from kOpEqual to
// kOpGreater.
bool is_comparison(uint8_t op) { return op >= kOpEqual && op <= kOpGreater; }

// The operations of two operands that have a result for two numbers:
// arithmetic, comparisons, minimum and maximum.
bool takes_two_numbers(uint8_t op) {
  // The range from kOpAdd to kOpPower has to hold just the arithmetic opcodes. An opcode accepted
  // here may be carried out early by on_top_number, so it must also be handled by
  // on_scaled_numbers and on_packed_numbers.
  return (op >= kOpAdd && op <= kOpPower) || is_comparison(op) || op == kOpMinimum ||
         op == kOpMaximum;
}

// x := x op y for the binary arithmetic opcodes.
void apply_arithmetic(uint8_t op, PackedDecimal& x, const PackedDecimal& y) {
  switch (op) {
    case kOpAdd:
      decimal_add(x, y);
      break;
    case kOpSubtract:
      decimal_subtract(x, y);
      break;
    case kOpMultiply:
      decimal_multiply(x, y);
      break;
    case kOpDivide:
      decimal_divide(x, y);
      break;
    case kOpRemainder:
      x = decimal_remainder(x, y);
      break;
    case kOpPower:
      x = decimal_power(x, y);
      break;
    default:
      break;
  }
}

// Whether a comparison opcode holds for the order c (-1, 0, +1).
bool comparison_holds(uint8_t op, int c) {
  switch (op) {
    case kOpEqual:
      return c == 0;
    case kOpNotEqual:
      return c != 0;
    case kOpLessOrEqual:
      return c <= 0;
    case kOpGreaterOrEqual:
      return c >= 0;
    case kOpLess:
      return c < 0;
    // Stands for kOpGreater; callers pass comparison opcodes only.
    default:
      return c > 0;
  }
}

// The order of two numbers; a left operand carrying the sentinel marker
// is greater than anything when its first byte is below 80 hexadecimal,
// smaller otherwise.
int compare_numbers(const PackedDecimal& left, const PackedDecimal& right) {
  if (left.bytes[1] == kSentinelMarker) return left.bytes[0] < 0x80 ? 1 : -1;
  return decimal_compare(left, right);
}

// The eight bytes of a number operand, scaled or packed, as a scaled
// number when they are one or their packed bytes are those of one.
inline bool scaled_operand(const uint8_t* data, bool scaled, ScaledDecimal& out) {
  if (scaled) {
    out = get_scaled_number(data);
    return true;
  }
  // A packed number without a scaled form gives false, which sends the whole operation to
  // on_packed_numbers.
  return scaled_from_decimal(PackedDecimal::from_bytes(data), out);
}

inline PackedDecimal packed_operand(const uint8_t* data, bool scaled) {
  return scaled ? decimal_from_scaled(get_scaled_number(data))
                : PackedDecimal::from_bytes(data);
}

}  // namespace

CalcEvaluator::CalcEvaluator(const CalcConventions& conventions, CalcMessages& messages,
                             Env& clock)
    : conventions_(conventions), messages_(messages), clock_(clock) {
  // Sets up the rule finish relies on: the bytes beyond result_.length hold result_fill_.
  // result_.buffer is a view of result_buffer_, so later results appear in it without being
  // assigned again.
  result_buffer_.fill(result_fill_);
  result_.buffer = result_buffer_;
}

void CalcEvaluator::set_identity(std::string station_id, std::string user_name) {
  station_id_ = std::move(station_id);
  user_name_ = std::move(user_name);
}

const CalcResult& CalcEvaluator::evaluate_calculation(uint32_t code_pointer,
                                                      ObjectStore& store,
                                                      uint8_t fill) {
  if (code_pointer == 0) return finish(fill, false, Item{});
  // code_copies_ has one entry for each depth below kMaxNesting, so this test must come before the
  // index. The call with empty code lets evaluate report the limit.
  if (depth_ >= kMaxNesting) return evaluate({}, fill);
  // A copy: reads by nested evaluations and by the field source reuse the
  // store's buffer.
  std::vector<uint8_t>& code = code_copies_[static_cast<size_t>(depth_)];
  const std::span<const uint8_t> data = store.read(code_pointer).data();
  // Each depth has its own vector, so a nested evaluation cannot overwrite the code an outer run
  // is still reading. assign reuses the capacity left by earlier calculations.
  code.assign(data.begin(), data.end());
  return evaluate(code, fill);
}

const CalcResult& CalcEvaluator::evaluate(std::span<const uint8_t> code, uint8_t fill) {
  // Depths 0 to 12 may start an evaluation; at 13 the call ends here, before the stack or the
  // nesting state is touched. finish copies the bytes of zero while that local still exists.
  if (depth_ >= kMaxNesting) {
    messages_.message_then_close(kNestingLimitScreen);
    const PackedDecimal zero;
    return finish(fill, true,
                  Item{CalcType::kNumber, zero.bytes.data(), PackedDecimal::kSize});
  }
  // Only the outermost evaluation may clear these: during a nested one, the outer items on the
  // stack can still refer to long texts.
  if (depth_ == 0) {
    long_texts_.clear();
    stack_.truncate(0);
  }
  // Restores the outer evaluation's state however this one ends.
  struct Nesting {
    CalcEvaluator& e;
    int floor;
    int frame;
    explicit Nesting(CalcEvaluator& evaluator)
        : e(evaluator), floor(evaluator.floor_), frame(evaluator.frame_) {
      ++e.depth_;
      // Raising the floor to the present top hides the outer items from the pops of this
      // evaluation. Frame 0 likewise keeps selector from finding a choice of the outer
      // calculation.
      e.floor_ = e.stack_.top();
      e.frame_ = 0;
    }
    ~Nesting() {
      // Truncation needs the floor of this evaluation, so it comes before the outer floor is
      // restored; the other way round it would throw away the outer evaluation's items.
      e.stack_.truncate(e.floor_);
      e.floor_ = floor;
      e.frame_ = frame;
      --e.depth_;
    }
  } nesting(*this);
  const bool ran = run(code);
  Item top;
  // The top item is read and copied by finish while nesting is still alive, because its destructor
  // removes this evaluation's items. A refused run or an empty stack gives an empty text.
  const bool have = ran && stack_.peek(floor_, top);
  const CalcResult& result = finish(fill, have, top);
  // Set after run, so that a nested evaluation which was refused does not decide the answer for
  // the outer one that went on.
  refused_ = !ran;
  return result;
}

const CalcResult& CalcEvaluator::finish(uint8_t fill, bool have_result,
                                        const Item& item) {
  // Only what the last result wrote needs the fill again, unless the fill
  // changes.
  const uint8_t fill_byte = fill == 0 ? kBlank : 0;
  // With an unchanged fill, a last result of 5 bytes needs just 5 bytes filled again. A changed
  // fill needs the whole buffer, since the bytes beyond the result hold the old one.
  const size_t written = fill_byte == result_fill_ ? static_cast<size_t>(result_.length)
                                                   : result_buffer_.size();
  std::fill_n(result_buffer_.begin(), written, fill_byte);
  result_fill_ = fill_byte;
  result_.length = 0;
  result_.type = CalcType::kText;
  // A frame mark on top belongs to a choice that was not closed. It is bookkeeping and not a
  // value, so the result stays an empty text.
  if (have_result && item.type != CalcType::kFrameMark) {
    std::copy(item.data, item.data + item.length, result_buffer_.begin());
    result_.length = item.length;
    result_.type = item.type;
  }
  return result_;
}

bool CalcEvaluator::truth(const CalcResult& result) {
  // The bytes of a long-text result are a reference, so the content has to be fetched before it
  // can be tested for emptiness.
  if (result.type == CalcType::kLongText) {
    return !content_is_empty(long_text(result), true);
  }
  return calc_truth(result.type, result.data());
}

std::vector<uint8_t> CalcEvaluator::long_text(const CalcResult& result) {
  if (result.type != CalcType::kLongText) return {};
  return long_text_of(Item{CalcType::kLongText, result.buffer.data(), result.length});
}

// The two-number operations, before the main loop that uses them.

// Both ways are written out where they are used: the scaled one is the
// common case and small, the packed one is not.
[[gnu::always_inline]] inline void CalcEvaluator::on_numbers(uint8_t op, uint8_t* left,
                                                             const uint8_t* right,
                                                             bool right_scaled) {
  // The scaled way writes to left only once it has succeeded; its own x and y take the
  // intermediate values. After a false return the packed way therefore starts from the original
  // operands.
  if (!on_scaled_numbers(op, left, right, right_scaled)) {
    on_packed_numbers(op, left, right, right_scaled);
  }
}

[[gnu::always_inline]] inline bool CalcEvaluator::on_scaled_numbers(
    uint8_t op, uint8_t* left, const uint8_t* right, bool right_scaled) {
  ScaledDecimal x, y;
  if (!scaled_operand(left, ValueStack::is_scaled(left), x) ||
      !scaled_operand(right, right_scaled, y)) {
    return false;
  }
  int c;
  switch (op) {
    case kOpAdd:
      if (!scaled_add(x, y)) return false;
      break;
    case kOpSubtract:
      if (!scaled_subtract(x, y)) return false;
      break;
    case kOpMultiply:
      if (!scaled_multiply(x, y)) return false;
      break;
    case kOpMinimum:
    case kOpMaximum:
      if (!scaled_compare(x, y, c)) return false;
      // On equality the left operand stays. When the right one wins, its eight bytes are copied as
      // they are, and the type byte behind them must follow, since the two may differ in form. For
      // the minimum of 3 and 5, c is -1 and nothing is copied.
      if (op == kOpMinimum ? c > 0 : c < 0) {  // the right one, in its own form
        std::copy_n(right, PackedDecimal::kSize, left);
        left[PackedDecimal::kSize] = static_cast<uint8_t>(
            right_scaled ? CalcType::kScaledNumber : CalcType::kNumber);
      }
      return true;
    // These go to the packed way even when both operands are scaled.
    case kOpDivide:
    case kOpRemainder:
    case kOpPower:
      return false;
    default:  // a comparison
      if (!scaled_compare(x, y, c)) return false;
      // The truth value is stored scaled as well, so a following operation can take it without
      // conversion.
      x = {comparison_holds(op, c) ? 1 : 0, 0};
      break;
  }
  ValueStack::set_number(left, x);
  return true;
}

// The main loop.

bool CalcEvaluator::run(std::span<const uint8_t> code) {
  const uint8_t* const p = code.data();
  const size_t n = code.size();
  size_t pc = 0;
  // pc stays at or below n. Each operand read is preceded by this test, which also accepts
  // operands that end exactly at the end of the code.
  auto has = [&](size_t k) { return pc + k <= n; };
  // The offset counts from the byte after the jump's operand: with pc at 10 there, offset 3 goes
  // on at 13. Landing exactly on n is allowed and ends the loop like an end byte.
  auto skip = [&](size_t offset) {
    if (pc + offset > n) return false;
    pc += offset;
    return true;
  };
  while (pc < n) {
    const uint8_t op = p[pc++];
    switch (op) {
      case kOpEnd:
        return true;
      // These opcodes do nothing when run; the jumps carry the control flow.
      case kOpCloseGroup:
      case kOpOpenGroup:
      case kOpIf:
      case kOpEndIf:
        break;
      case kOpNegate:
      case kOpAbs: {
        // A null pointer means that the top item is no number to change in place; pop_number then
        // converts it and the result is pushed.
        uint8_t* const top = stack_.top_number(floor_);
        if (top != nullptr && ValueStack::is_scaled(top)) {
          ScaledDecimal x = get_scaled_number(top);
          if (op == kOpNegate || x.units < 0) x.units = -x.units;
          ValueStack::set_number(top, x);
          break;
        }
        PackedDecimal x =
            top != nullptr ? PackedDecimal::from_bytes(top) : pop_number();
        if (op == kOpNegate) {
          decimal_negate(x);
        } else {
          decimal_set_sign(x, false);
        }
        if (top != nullptr) {
          ValueStack::set_number(top, x);  // in place
        } else {
          push_number(x);
        }
        break;
      }
      case kOpPlus:
        // Unary plus changes no number, but turns any other operand into one.
        if (stack_.top_number(floor_) == nullptr) push_number(pop_number());
        break;
      case kOpLn:
        push_number(decimal_ln(pop_number()));
        break;
      case kOpExp:
        push_number(decimal_exp(pop_number()));
        break;
      case kOpSqrt:
        push_number(decimal_sqrt(pop_number()));
        break;
      case kOpToday:
        push_int(static_cast<int>(today(clock_)));
        break;
      case kOpNow:
        push_int(static_cast<int>(now(clock_).seconds));
        break;
      case kOpJoinTrimmed:
      case kOpJoin:
        join(op == kOpJoinTrimmed);
        break;
      case kOpNot:
        push_number(pop_truth() ? PackedDecimal{} : one_);
        break;
      case kOpAnd:
      case kOpOr: {
        if (!has(kJumpOffsetBytes)) return false;
        const size_t offset = get_u16(p + pc);
        pc += kJumpOffsetBytes;
        // The left operand is consumed here. If it settles the result, the following code is
        // skipped and 0 or 1 is pushed. Otherwise nothing is pushed, and the value of the right
        // operand becomes the result unchanged: 0 or 7 gives 7, not 1.
        const bool t = pop_truth();
        if (op == kOpAnd ? !t : t) {
          if (!skip(offset)) return false;
          push_number(op == kOpAnd ? PackedDecimal{} : one_);
        }
        break;
      }
      case kOpAdd:
      case kOpSubtract:
      case kOpMultiply:
      case kOpDivide:
      case kOpRemainder:
      case kOpPower:
      case kOpEqual:
      case kOpNotEqual:
      case kOpLessOrEqual:
      case kOpGreaterOrEqual:
      case kOpLess:
      case kOpGreater:
      case kOpMinimum:
      case kOpMaximum:
        // left is the lower of the two numbers. The result replaces it, and the upper one is
        // dropped afterwards because the operation still reads it.
        if (uint8_t* const left = stack_.number_pair(floor_)) {  // most operations
          on_number_pair(op, left);
          stack_.drop_number();
        } else if (is_comparison(op)) {
          // The right operand was pushed last and comes off first. An Item points to its bytes
          // without owning them, so both are used before anything is pushed.
          const Item right = pop();
          const Item left = pop();
          push_number(comparison_holds(op, compare(left, right)) ? one_
                                                                 : PackedDecimal{});
        } else if (op == kOpMinimum || op == kOpMaximum) {
          const Item right = pop();
          const Item left = pop();
          const int c = compare(left, right);
          // The chosen item goes back with its own type, so a text stays a text; on equality it is
          // the left one.
          push_item((op == kOpMinimum ? c > 0 : c < 0) ? right : left);
        } else {
          arithmetic(op);
        }
        break;
      case kOpChoiceEnd:
        choice_end();
        break;
      case kOpChoiceStart:
        choice_start();
        break;
      case kOpJump: {
        if (!has(kJumpOffsetBytes)) return false;
        const size_t offset = get_u16(p + pc);
        pc += kJumpOffsetBytes;
        if (!skip(offset)) return false;
        break;
      }
      case kOpJumpIfFalse: {
        if (!has(kJumpOffsetBytes)) return false;
        const size_t offset = get_u16(p + pc);
        pc += kJumpOffsetBytes;
        // The condition is popped in either case, but the offset is checked only when the jump is
        // taken.
        if (!pop_truth() && !skip(offset)) return false;
        break;
      }
      case kOpSelector:
        selector();
        break;
      case kOpReportVariable: {
        if (!has(2)) return false;
        const int number = get_u16(p + pc);
        pc += 2;
        report_variable(number);
        break;
      }
      case kOpField: {
        // The first test makes the count byte readable, the second covers that byte and the bytes
        // it announces; their order matters.
        if (!has(1) || !has(1 + size_t{p[pc]})) return false;
        const size_t count = p[pc];
        const std::span<const uint8_t> path(p + pc + 1, count);
        pc += 1 + count;
        // At the end of the code kOpEnd stands in for the next operation, so no byte beyond the
        // code is read. When field has already carried out the next operation, it must be stepped
        // over or it would run twice.
        if (field(path, pc < n ? p[pc] : uint8_t{kOpEnd})) ++pc;
        break;
      }
      case kOpTextLiteral: {
        if (!has(1) || !has(1 + size_t{p[pc]})) return false;
        const size_t length = p[pc];
        push_text({p + pc + 1, length});
        pc += 1 + length;
        break;
      }
      case kOpNumberLiteral: {
        if (!has(kNumberLiteralBytes)) return false;
        const uint8_t* const literal = p + pc;
        pc += kNumberLiteralBytes;
        // The code itself is not changed: a jump that lands on the operation still finds it there
        // and runs it in the usual way.
        if (pc < n && takes_two_numbers(p[pc]) && on_top_literal(p[pc], literal)) {
          ++pc;  // the operation that follows took the literal where it stands
        } else {
          stack_.push(CalcType::kNumber, literal, PackedDecimal::kSize);
        }
        break;
      }
      default:
        // The three groups are tried in turn until one accepts the opcode.
        if (date_function(op) || text_function(op) || money_function(op)) break;
        return false;  // not an operation
    }
  }
  // Running out of code counts as a normal end, so the end byte is optional.
  return true;
}

// Operands.

uint32_t CalcEvaluator::reference_of(const Item& item) const {
  // The length is checked before four bytes are read as a reference; 0 means that there is none.
  return item.type == CalcType::kLongText && item.length == kLongTextReferenceBytes
             ? get_u32(item.data)
             : 0;
}

std::vector<uint8_t> CalcEvaluator::long_text_of(const Item& item) {
  const uint32_t reference = reference_of(item);
  if (reference == 0) return {};
  // The reference itself tells its source: the evaluator's own texts lie in long_texts_, others
  // are asked of the field source. Both are returned as copies, so later changes to the store do
  // not affect them.
  if (LongTextStore::is_own(reference)) {
    const std::span<const uint8_t> own = long_texts_.get(reference);
    return {own.begin(), own.end()};
  }
  return fields_ != nullptr ? fields_->long_text(reference) : std::vector<uint8_t>{};
}

PackedDecimal CalcEvaluator::number_of(const Item& item) {
  switch (item.type) {
    case CalcType::kNumber:
    case CalcType::kScaledNumber:  // only when the stack did not pack it
      // The length test protects the eight-byte read; a number item of another size counts as 0.
      return item.length == PackedDecimal::kSize
                 ? packed_operand(item.data, item.type == CalcType::kScaledNumber)
                 : PackedDecimal{};
    case CalcType::kText:
      return decimal_parse(as_chars(item.bytes()), conventions_.decimal_point());
    case CalcType::kLongText: {
      // Going through text_of limits the parse to the first kMaxTextChars characters, so digits
      // further on do not count.
      Text t;
      text_of(item, t);
      return decimal_parse(as_chars(t.view()), conventions_.decimal_point());
    }
    case CalcType::kFrameMark:
      break;
  }
  return PackedDecimal{};
}

void CalcEvaluator::text_of(const Item& item, Text& out) {
  // Set first, so that an item without a text form, such as a frame mark, gives an empty text. The
  // bytes beyond length are not initialized.
  out.length = 0;
  switch (item.type) {
    case CalcType::kText:
      out.length = std::min<size_t>(static_cast<size_t>(item.length), out.bytes.size());
      std::copy(item.data, item.data + out.length, out.bytes.begin());
      break;
    case CalcType::kNumber:
    case CalcType::kScaledNumber:
      out.length = static_cast<size_t>(decimal_plain_text(
          number_of(item), conventions_.decimal_point(), out.bytes.data()));
      break;
    case CalcType::kLongText:
      out.length = content_plain_text(long_text_of(item), kBlank, out.bytes.data(),
                                      kMaxTextChars);
      break;
    case CalcType::kFrameMark:
      break;
  }
}

bool CalcEvaluator::truth_of(const Item& item) {
  switch (item.type) {
    case CalcType::kNumber:
    case CalcType::kScaledNumber:
      return !decimal_is_zero(number_of(item));
    case CalcType::kText:
      // Only blankness counts here: the text 0 is true, although the number 0 is false.
      return !trim_trailing_blanks(item.bytes()).empty();
    case CalcType::kLongText:
      return !content_is_empty(long_text_of(item), true);
    case CalcType::kFrameMark:
      break;
  }
  return false;
}

// Results.

void CalcEvaluator::push_value(const CalcValue& value, int max_text) {
  switch (value.type) {
    case CalcType::kNumber:
    case CalcType::kScaledNumber:
      if (value.is_number()) {
        push(value.type, value.data());  // a scaled number stays so
      } else {
        push_number(PackedDecimal{});  // a malformed number
      }
      return;
    case CalcType::kLongText:
      // A long-text value whose length is not that of a reference falls through and is pushed as
      // plain text bytes.
      if (value.length == kLongTextReferenceBytes) {
        push(CalcType::kLongText, value.data());
        return;
      }
      break;
    case CalcType::kText:
    case CalcType::kFrameMark:
      break;
  }
  const std::span<const uint8_t> data = value.data();
  push_text(data.first(std::min<size_t>(data.size(), static_cast<size_t>(max_text))));
}

void CalcEvaluator::push_long_text(std::vector<uint8_t> content, const Item& fallback) {
  const uint32_t reference = long_texts_.add(std::move(content));
  // Pushing the fallback keeps the rule that an operation leaves one item, even when the text
  // could not be stored.
  if (reference == 0) {  // no room: the left part stays
    push_item(fallback);
    return;
  }
  uint8_t data[kLongTextReferenceBytes];
  put_u32(data, reference);
  push(CalcType::kLongText, data);
}

// Operations.

[[gnu::noinline]] void CalcEvaluator::on_packed_numbers(uint8_t op, uint8_t* left,
                                                        const uint8_t* right,
                                                        bool right_scaled) {
  // Both operands are copied out before set_number overwrites left with the packed result.
  PackedDecimal x = packed_operand(left, ValueStack::is_scaled(left));
  const PackedDecimal y = packed_operand(right, right_scaled);
  if (is_comparison(op)) {
    x = comparison_holds(op, compare_numbers(x, y)) ? one_ : PackedDecimal{};
  } else if (op == kOpMinimum || op == kOpMaximum) {
    const int c = compare_numbers(x, y);
    if (op == kOpMinimum ? c > 0 : c < 0) x = y;
  } else {
    apply_arithmetic(op, x, y);
  }
  ValueStack::set_number(left, x);
}

bool CalcEvaluator::on_top_literal(uint8_t op, const uint8_t* literal) {
  uint64_t word;
  // A literal may stand at any address in the code, so its bytes are copied instead of being read
  // through a wider pointer.
  std::memcpy(&word, literal, sizeof word);
  LiteralForm& form =
      literal_forms_[(word * 0x9E3779B97F4A7C15ULL) >> (64 - kLiteralFormsBits)];
  // The product's top four bits choose one of 16 slots. Comparing all eight bytes makes a shared
  // slot harmless: the newer literal replaces the older, which is converted again when next met. A
  // literal without a scaled form is remembered too, so the attempt is not repeated.
  if (form.packed != word) {
    ScaledDecimal x;
    form.packed = word;
    form.scaled = scaled_from_decimal(PackedDecimal::from_bytes(literal), x);
    if (form.scaled) put_scaled_number(form.bytes.data(), x);
  }
  return form.scaled ? on_top_number(op, form.bytes.data(), true)
                     : on_top_number(op, literal, false);
}

void CalcEvaluator::on_number_pair(uint8_t op, uint8_t* left) {
  // The data of the upper item lies exactly one number item above that of the lower one.
  const uint8_t* const right = left + ValueStack::kNumberItem;
  on_numbers(op, left, right, ValueStack::is_scaled(right));
}

bool CalcEvaluator::on_top_number(uint8_t op, const uint8_t* right, bool right_scaled) {
  // Each false return leaves the stack as it was, so the caller can push the operand normally.
  // Without the room test, the shortcut would succeed where the push it replaces would find the
  // stack full.
  if (!takes_two_numbers(op) || !stack_.has_room_for_number()) return false;
  uint8_t* const left = stack_.top_number(floor_);
  if (left == nullptr) return false;
  on_numbers(op, left, right, right_scaled);
  return true;
}

void CalcEvaluator::arithmetic(uint8_t op) {
  // The right operand is popped first, so the text 7 minus 2 is computed as 7 - 2.
  const PackedDecimal y = pop_number();
  PackedDecimal x = pop_number();
  apply_arithmetic(op, x, y);
  push_number(x);
}

bool CalcEvaluator::pop_truth() {
  if (const uint8_t* const top = stack_.top_number(floor_)) {
    // A scaled number is zero exactly when its units are, so it needs no conversion. The test
    // comes before the item is dropped.
    const bool t = ValueStack::is_scaled(top)
                       ? get_scaled_number(top).units != 0
                       : !decimal_is_zero(PackedDecimal::from_bytes(top));
    stack_.drop_number();
    return t;
  }
  return truth_of(pop());
}

int CalcEvaluator::compare(const Item& left, const Item& right) {
  // The left operand decides the kind of comparison: number 10 against text 9 compares 10 with 9,
  // while text 10 against number 9 compares two texts in the collating order.
  if (left.type == CalcType::kNumber) {
    if (left.is_number() && left.data[1] == kSentinelMarker) {
      return left.data[0] < 0x80 ? 1 : -1;
    }
    return compare_numbers(number_of(left), number_of(right));
  }
  Text a, b;
  text_of(left, a);
  text_of(right, b);
  return compare_texts(a.view(), b.view(), conventions_.collating);
}

// The upper item is joined to the lower one (the left part).
void CalcEvaluator::join(bool trim) {
  const Item upper = pop();
  const Item lower = pop();
  // A number is not empty even when it is 0; a frame mark counts as empty.
  auto is_empty = [&](const Item& item) {
    switch (item.type) {
      case CalcType::kText:
        return trim ? trim_trailing_blanks(item.bytes()).empty() : item.length == 0;
      case CalcType::kLongText:
        return content_is_empty(long_text_of(item), trim);
      case CalcType::kNumber:
      case CalcType::kScaledNumber:
        return false;
      case CalcType::kFrameMark:
        break;
    }
    return true;
  };
  auto text_part = [&](const Item& item) {
    return trim ? trim_trailing_blanks(item.bytes()) : item.bytes();
  };
  int breaks = 0;
  if (upper.type == CalcType::kNumber) {
    // A number as the upper item is a count of line breaks: 0 or less leaves the lower item alone,
    // and 12 is cut to 10.
    const int n = decimal_to_int32(number_of(upper));
    if (n <= 0) {
      push_item(lower);
      return;
    }
    breaks = std::min(n, kMaxLineBreaks);
  } else if (is_empty(upper)) {
    push_item(lower);
    return;
  }
  const bool lower_is_text =
      lower.type == CalcType::kText || lower.type == CalcType::kLongText;
  // A lower item that is a number is dropped here just like an empty text; only the upper item, or
  // its line breaks, remains.
  if (!lower_is_text || is_empty(lower)) {  // the upper item stays, as text
    if (breaks > 0) {
      ContentBuilder builder;
      builder.line_breaks(breaks);
      push_long_text(builder.finish(), Item{});
    } else if (upper.type == CalcType::kText) {
      push_text(text_part(upper));
    } else {
      push_item(upper);
    }
    return;
  }
  if (breaks == 0 && upper.type == CalcType::kText && lower.type == CalcType::kText) {
    const std::span<const uint8_t> a = text_part(lower), b = text_part(upper);
    // Sizes count after any trimming: 40 and 39 characters make a plain text of 79, while 40 and
    // 40 go on to become a long text.
    if (a.size() + b.size() <= static_cast<size_t>(kMaxJoinedTextChars)) {
      uint8_t joined[kMaxJoinedTextChars];
      std::copy(a.begin(), a.end(), joined);
      std::copy(b.begin(), b.end(), joined + a.size());
      push_text({joined, a.size() + b.size()});
      return;
    }
  }
  ContentBuilder builder;
  auto append = [&](const Item& item) {
    if (item.type == CalcType::kText) {
      builder.chars(item.bytes());
    } else {
      builder.stream(long_text_of(item));
    }
    // Trimming after each part removes the blanks at the end of the lower one before the upper one
    // or the line breaks follow.
    if (trim) builder.trim_trailing_blanks();
  };
  append(lower);
  if (breaks > 0) {
    builder.line_breaks(breaks);
  } else {
    append(upper);
  }
  push_long_text(builder.finish(), lower);
}

void CalcEvaluator::choice_start() {
  // Taken before the mark is pushed, so it is the position just above the selector. The mark keeps
  // the previous frame_, which lets choices nest. If the mark does not fit, frame_ stays and
  // choice_end finds no mark.
  const int selector_end = stack_.top();
  uint8_t mark[2];
  put_u16(mark, static_cast<uint16_t>(frame_));
  if (stack_.push(CalcType::kFrameMark, mark, sizeof mark)) frame_ = selector_end;
}

void CalcEvaluator::choice_end() {
  // Normally selector, mark and result lie on the stack in this order. If the choice produced no
  // value, the first pop already yields the mark, and an empty item takes the place of the result.
  Item result = pop();
  Item mark;
  if (result.type == CalcType::kFrameMark) {  // the value pushed nothing
    mark = result;
    result = Item{};
  } else if (stack_.peek(floor_, mark) && mark.type == CalcType::kFrameMark) {
    pop();
  } else {  // no frame: the mark did not fit
    push_item(result);
    return;
  }
  // Read before the result is pushed, since the mark's bytes are no longer held by the stack. The
  // result then takes the place of the selector.
  frame_ = mark.length == 2 ? get_u16(mark.data) : 0;
  pop();  // the selector
  push_item(result);
}

void CalcEvaluator::selector() {
  Item item;
  // The selector is copied, not removed, so each case of the choice can test it. Without an open
  // choice an empty text is pushed, and the following operation still finds an operand.
  if (frame_ != 0 && stack_.item_ending_at(frame_, floor_, item) &&
      item.type != CalcType::kFrameMark) {
    push_item(item);
  } else {
    push_text({});
  }
}

bool CalcEvaluator::field(std::span<const uint8_t> path, uint8_t next_op) {
  CalcValue value;
  // This call may run a nested evaluation on the same stack. It is back at its former top on
  // return, and value holds the field on its own, so the push or the operation below meets the
  // expected left operand.
  if (fields_ == nullptr || !fields_->field_value(path, value)) {
    push_text({});
    return false;
  }
  if (value.is_number()) {  // checked once, here
    if (on_top_number(next_op, value.bytes.data(),
                      value.type == CalcType::kScaledNumber)) {
      return true;
    }
    push(value.type, value.data());
    return false;
  }
  push_value(value, CalcValue::kMaxBytes);
  return false;
}

void CalcEvaluator::report_variable(int n) {
  CalcValue value;
  if (report_ == nullptr || !report_->report_variable(n, value)) {
    push_text({});
    return;
  }
  // A text from the report is cut to 80 bytes; a number or a long-text reference is not affected
  // by the limit.
  push_value(value, kMaxReportVariableBytes);
}

}  // namespace zq
