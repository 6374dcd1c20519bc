/*
 * Translates a calculation into byte code in one pass, without building a tree. Tokens come from
 * the scanner one at a time; operands are written at once, while operators and open constructs
 * wait on a stack until a weaker operator or a closing word completes them. Jumps forward are
 * written with a provisional field that is filled when their target is reached. The stack holds
 * one mark for each finished operand, which is how missing operands and misplaced words are
 * noticed. The first error ends the run and discards the code.
 */
#include "calc/compiler.h"

#include <algorithm>

#include "calc/byte_code.h"
#include "platform/coding.h"

namespace zq {

namespace {

// Stack entries: operand marks, open constructs and pending operators.
constexpr uint8_t kOpenMark = 1;
constexpr uint8_t kOperandMark = 2;

// A higher number binds tighter, and all of them must stay above kOperandMark, because
// is_pending() tells operators from the marks by that. NOT lies between AND and the comparisons,
// so NOT A = B negates the comparison. The sign lies above the power, so -2 to the power 2 is the
// square of -2.
constexpr uint8_t kPriorityOr = 4;
constexpr uint8_t kPriorityAnd = 6;
constexpr uint8_t kPriorityNot = 7;
constexpr uint8_t kPriorityComparison = 18;
constexpr uint8_t kPriorityAdd = 20;
constexpr uint8_t kPriorityMultiply = 22;
constexpr uint8_t kPriorityPower = 24;
constexpr uint8_t kPriorityUnary = 25;

// An open entry changes its construct in place as its clauses close: kIf becomes kThen and perhaps
// kElse, kCase becomes kCaseValue. The current value thus decides which closing word is accepted
// next.
enum class Construct : uint8_t {
  kGroup,      // "(" .. ")"
  kIf,         // if .. then
  kThen,       // then .. else / end
  kElse,       // else .. end
  kChoice,     // between the alternatives of a choice
  kCase,       // case .. gives
  kCaseValue,  // gives .. end of case
  kFunction,   // "[" .. "]"
};

struct Entry {
  uint8_t mark = kOperandMark;  // kOperandMark, kOpenMark or a priority
  uint8_t opcode = 0;           // of a pending operator or a function
  bool unary = false;
  Construct construct = Construct::kGroup;
  bool after_otherwise = false;  // a choice whose default value follows
  int remaining = 0;             // a function: arguments still allowed
  // 0 can mean "no field" because an opcode always precedes a field, so no field lies at position
  // 0.
  size_t position = 0;  // the offset field to fill in (the head of a chain)
  int cells = 0;        // operator stack cells taken

  bool is_operand() const { return mark == kOperandMark; }
  bool is_open() const { return mark == kOpenMark; }
  bool is_pending() const { return mark > kOperandMark; }
};

struct BinaryOperator {
  uint8_t opcode;
  uint8_t priority;
};

// Brackets and the argument separator do not get here; operator_token() handles them first.
BinaryOperator binary_operator(Operator op) {
  switch (op) {
    case Operator::kPower: return {kOpPower, kPriorityPower};
    case Operator::kMultiply: return {kOpMultiply, kPriorityMultiply};
    case Operator::kDivide: return {kOpDivide, kPriorityMultiply};
    case Operator::kRemainder: return {kOpRemainder, kPriorityMultiply};
    case Operator::kAdd: return {kOpAdd, kPriorityAdd};
    case Operator::kSubtract: return {kOpSubtract, kPriorityAdd};
    case Operator::kEqual: return {kOpEqual, kPriorityComparison};
    case Operator::kNotEqual: return {kOpNotEqual, kPriorityComparison};
    case Operator::kLessOrEqual: return {kOpLessOrEqual, kPriorityComparison};
    case Operator::kGreaterOrEqual: return {kOpGreaterOrEqual, kPriorityComparison};
    case Operator::kLess: return {kOpLess, kPriorityComparison};
    case Operator::kGreater: return {kOpGreater, kPriorityComparison};
    default: return {0, 0};
  }
}

// These two are written between their operands, with a jump offset, and not after them like the
// other operators.
bool is_short_circuit(uint8_t opcode) { return opcode == kOpAnd || opcode == kOpOr; }
// These are written after every argument, combining it with the value so far, so they take any
// number of arguments.
bool folds_arguments(uint8_t opcode) { return opcode == kOpMinimum || opcode == kOpMaximum; }

// One compilation: the stack, the code and the first error.
class Translation {
 public:
  Translation(std::span<const uint8_t> source, const KeywordList& keywords,
              const CalcConventions& conventions)
      : scanner_(source, keywords, conventions) {}

  CompileResult run() {
    CompileResult result;
    while (true) {
      const Token t = scanner_.next();
      // Set before the token is handled, so that fail() reports the place of the token being
      // worked on.
      where_ = t.where;
      if (t.kind == Token::Kind::kEnd) {
        // finish() also returns false for a source without content; then no error is set and the
        // result is good but has no code.
        if (finish()) result.code = std::move(code_);
        break;
      }
      if (!step(t) || !check_code_length()) break;
    }
    result.error = error_;
    if (!result.ok()) result.code.clear();
    return result;
  }

 private:
  // Returns false so that callers can report and leave in one statement.
  bool fail(int error) {
    error_.number = error;
    error_.where = where_;
    return false;
  }

  // Code.
  void emit(uint8_t b) { code_.push_back(b); }
  void emit(std::span<const uint8_t> bytes) { code_.insert(code_.end(), bytes.begin(), bytes.end()); }
  // Writes a 16-bit field holding `value`; returns its position.
  size_t emit_field(size_t value) {
    // Low byte first, as fill_chain() reads it back. Until the target is known the field holds 0
    // or a link to an earlier field.
    const size_t at = code_.size();
    emit(static_cast<uint8_t>(value));
    emit(static_cast<uint8_t>(value >> 8));
    return at;
  }
  // The offset at `at` jumps to the current end.
  void fill(size_t at) {
    // The offset counts from the byte after the field: a two-byte field at 10 with the code ending
    // at 30 gets 18.
    put_u16(code_.data() + at, static_cast<uint16_t>(code_.size() - (at + kJumpOffsetBytes)));
  }
  // Every field of a chain (each holding the position of the one before,
  // 0 after the first) jumps to the current end.
  void fill_chain(size_t head) {
    while (head != 0) {
      // The link has to be read before fill() overwrites it. With fields at 20 and 40, the one at
      // 40 holds 20 and the one at 20 holds 0, which ends the walk.
      const size_t before = get_u16(code_.data() + head);
      fill(head);
      head = before;
    }
  }
  bool check_code_length() {
    return code_.size() + 1 <= CalcCompiler::kMaxCodeBytes || fail(kErrorUnmatchedClose);
  }

  // Stack.
  bool top_is_operand() const { return !stack_.empty() && stack_.back().is_operand(); }
  bool top_is_open(Construct c) const {
    return !stack_.empty() && stack_.back().is_open() && stack_.back().construct == c;
  }
  bool push(const Entry& e) {
    // Both limits are tested before anything changes. A successful push may move the entries, so a
    // pointer from below_operand() or close_clause() must not be used after it.
    if (static_cast<int>(stack_.size()) >= CalcCompiler::kMaxStackEntries ||
        cells_ + e.cells > CalcCompiler::kOperatorStackCells) {
      return fail(kErrorUnmatchedClose);
    }
    cells_ += e.cells;
    stack_.push_back(e);
    return true;
  }
  void pop() {
    cells_ -= stack_.back().cells;
    stack_.pop_back();
  }
  // The entry below the top operand. REQUIRES: top_is_operand().
  Entry* below_operand() {
    // An operand alone on the stack has nothing below it, hence the null that callers test for.
    return stack_.size() >= 2 ? &stack_[stack_.size() - 2] : nullptr;
  }
  bool push_open(Construct c, int cells) {
    Entry e;
    e.mark = kOpenMark;
    e.construct = c;
    e.cells = cells;
    return push(e);
  }

  // An operand has been written: marked, or joined to the operand before.
  bool mark_operand() {
    // Two operands side by side are joined at once and share one mark, so joining binds tighter
    // than any operator: in A = B C, B and C are joined before the comparison.
    if (top_is_operand()) {
      emit(kOpJoin);
      return true;
    }
    return push(Entry{});
  }

  // Completes the pending operator below the top operand. An and or an or
  // that `incoming` continues is not filled in but handed on as `chain`.
  bool complete_pending(uint8_t incoming, size_t* chain) {
    // Copied, since the two pops below remove the entry while its fields are still needed.
    Entry op = *below_operand();
    pop();  // the right operand
    pop();  // the operator
    if (is_short_circuit(op.opcode)) {
      // In A OR B OR C the first OR hands its field to the second, and both later jump behind C.
      // In A AND B OR C the operators differ, so the AND is filled here and lands on the OR that
      // is written next.
      if (op.opcode == incoming) {
        *chain = op.position;
      } else {
        fill_chain(op.position);
      }
    } else {
      emit(op.opcode);
    }
    // A unary operator had no mark of its own operand to its left, so its result needs a new one.
    // In A NOT B, the mark of A is then on top and the negated B is joined to it.
    if (op.unary) return mark_operand();
    return true;  // the left operand's mark stands for the result
  }

  // Completes pending operators of priority `p` and above; with p = 0,
  // all down to the nearest open construct.
  bool reduce(uint8_t p, uint8_t incoming, size_t* chain) {
    while (top_is_operand()) {
      Entry* below = below_operand();
      // Equal priorities are completed too, which makes operators group from the left: 8 - 3 - 2
      // gives 3. In 2 + 3 * 4 the incoming 22 is above the waiting 20, so the addition stays.
      if (below == nullptr || !below->is_pending() || p > below->mark) break;
      if (!complete_pending(incoming, chain)) return false;
    }
    return true;
  }

  // Closes the clause that a closing word ends: completes what is pending
  // and returns the open construct, which has exactly one operand above
  // it; nullptr (after `error`) otherwise.
  Entry* close_clause(int error) {
    size_t unused = 0;
    // The operand is required first, so an empty pair of brackets or an IF without a condition
    // fails here. The 0 for `incoming` means that no operator continues a chain, so open AND and
    // OR jumps are filled.
    if (!top_is_operand() || !reduce(0, 0, &unused)) {
      fail(error);
      return nullptr;
    }
    // Looked up only after reduce(), which pops and pushes entries.
    Entry* below = below_operand();
    if (below == nullptr || !below->is_open()) {
      fail(error);
      return nullptr;
    }
    return below;
  }

  bool binary(uint8_t opcode, uint8_t priority) {
    size_t chain = 0;
    // Stronger and equal operators on the left have to be written before this one goes on the
    // stack.
    if (!reduce(priority, opcode, &chain)) return false;
    Entry e;
    e.mark = priority;
    e.opcode = opcode;
    e.cells = 1;
    if (is_short_circuit(opcode)) {
      e.cells = 2;
      emit(opcode);
      // The opcode goes out before the right operand so that the evaluator can jump over it.
      // `chain` is 0 unless the same operator was just completed, and then links to its field.
      e.position = emit_field(chain);
    }
    return push(e);
  }

  bool unary(uint8_t opcode, uint8_t priority) {
    // Nothing is reduced here, since the operators to the left still wait for the operand this one
    // belongs to: in 2 * -3 the negation is completed first, then the product.
    Entry e;
    e.mark = priority;
    e.opcode = opcode;
    e.unary = true;
    e.cells = 1;
    return push(e);
  }

  bool text_literal(const std::vector<uint8_t>& text) {
    size_t at = 0;
    // The body runs at least once, so an empty text still gives a literal of length 0. Longer
    // texts are split because the length has to fit in one byte; each piece after the first is
    // followed by a join, so three pieces take two joins and count as one operand.
    do {
      const size_t n = std::min<size_t>(text.size() - at, CalcCompiler::kMaxLiteralChars);
      emit(kOpTextLiteral);
      emit(static_cast<uint8_t>(n));
      emit(std::span<const uint8_t>(text).subspan(at, n));
      if (at > 0) emit(kOpJoin);
      at += n;
    } while (at < text.size());
    return mark_operand();
  }

  bool step(const Token& t) {
    // A function name must be followed directly by its "[". The end of the source does not pass
    // through here, so finish() makes the same test.
    if (pending_function_ != 0 &&
        !(t.kind == Token::Kind::kOperator && t.op == Operator::kOpenArguments)) {
      return fail(kErrorMisplacedOpenArguments);
    }
    switch (t.kind) {
      case Token::Kind::kError:
        // The scanner delivers its error number in the token's value.
        return fail(t.value);
      case Token::Kind::kField:
        emit(kOpField);
        emit(static_cast<uint8_t>(t.path.size()));
        emit(t.path);
        return mark_operand();
      case Token::Kind::kText:
        return text_literal(t.text);
      case Token::Kind::kNumber:
        emit(kOpNumberLiteral);
        emit(t.number.bytes);
        return mark_operand();
      case Token::Kind::kReportVariable:
        emit(kOpReportVariable);
        emit(static_cast<uint8_t>(t.value));
        emit(0);
        return mark_operand();
      case Token::Kind::kKeyword:
        return keyword(t.value);
      case Token::Kind::kOperator:
        return operator_token(t.op);
      case Token::Kind::kEnd:
        // run() handles the end token itself, so this case only completes the switch.
        break;
    }
    return true;
  }

  bool operator_token(Operator op) {
    switch (op) {
      case Operator::kOpenGroup:
        emit(kOpOpenGroup);
        return push_open(Construct::kGroup, 1);
      case Operator::kCloseGroup: {
        Entry* open = close_clause(kErrorUnmatchedClose);
        if (open == nullptr) return false;
        if (open->construct != Construct::kGroup) return fail(kErrorUnmatchedClose);
        emit(kOpCloseGroup);
        // The inner operand goes, then the bracket. The new mark may meet an operand that stood
        // before the "(", and the two are then joined.
        pop();
        pop();
        return mark_operand();
      }
      case Operator::kOpenArguments:
        return open_arguments();
      case Operator::kArgumentSeparator:
      case Operator::kCloseArguments:
        return close_argument(op == Operator::kCloseArguments);
      default:
        break;
    }
    // Without a left operand, plus and minus are signs and any other operator is an error. In 3 -
    // -2 the first minus is binary and the second a sign.
    if (!top_is_operand()) {
      if (op == Operator::kAdd) return unary(kOpPlus, kPriorityUnary);
      if (op == Operator::kSubtract) return unary(kOpNegate, kPriorityUnary);
      return fail(kErrorMissingLeftOperand);
    }
    const BinaryOperator b = binary_operator(op);
    return binary(b.opcode, b.priority);
  }

  bool open_arguments() {
    if (pending_function_ == 0) return fail(kErrorMisplacedOpenArguments);
    const int k = pending_function_;
    // Cleared at once, since the call now lives on the stack and the next token must not be taken
    // for a missing "[".
    pending_function_ = 0;
    const FunctionInfo info = function_info(k);
    Entry e;
    e.mark = kOpenMark;
    e.construct = Construct::kFunction;
    e.opcode = info.opcode;
    e.remaining = info.arguments;
    e.cells = 2;
    if (!push(e)) return false;
    // The running value starts at the far end of the range so that the first argument replaces it.
    // MIN[5;3] becomes greatest, 5, minimum, 3, minimum.
    if (folds_arguments(info.opcode)) {
      emit(kOpNumberLiteral);
      emit(info.opcode == kOpMinimum ? kGreatestSentinel : kSmallestSentinel);
    } else if (k == kKeywordText || k == kKeywordString) {
      // This empty text goes into the code ahead of the first argument but gets no operand mark,
      // so an empty argument is still noticed.
      emit(kOpTextLiteral);
      emit(0);
    }
    return true;
  }

  bool close_argument(bool last) {
    Entry* open = close_clause(kErrorMisplacedArgument);
    if (open == nullptr) return false;
    if (open->construct != Construct::kFunction) return fail(kErrorMisplacedArgument);
    if (folds_arguments(open->opcode)) {
      emit(open->opcode);
    } else if (!last) {
      // `remaining` counts the current argument. With three arguments the separators take it from
      // 3 to 2 to 1, where only "]" is accepted; a third separator or an earlier "]" is an error.
      if (open->remaining - 1 <= 0) return fail(kErrorArgumentCount);
      --open->remaining;
    } else {
      if (open->remaining != 1) return fail(kErrorArgumentCount);
      emit(open->opcode);
    }
    pop();  // the argument
    // The call is now on top without an operand, so a separator or "]" coming next fails as an
    // empty argument.
    if (!last) return true;
    pop();  // the call
    return mark_operand();
  }

  bool keyword(int k) {
    switch (k) {
      case kKeywordOr: return top_is_operand() ? binary(kOpOr, kPriorityOr)
                                               : fail(kErrorMissingLeftOperand);
      case kKeywordAnd: return top_is_operand() ? binary(kOpAnd, kPriorityAnd)
                                                : fail(kErrorMissingLeftOperand);
      // No left operand is asked for or refused.
      case kKeywordNot: return unary(kOpNot, kPriorityNot);
      case kKeywordToday: emit(kOpToday); return mark_operand();
      case kKeywordNow: emit(kOpNow); return mark_operand();
      case kKeywordSelector: emit(kOpSelector); return mark_operand();
      case kKeywordIf: emit(kOpIf); return push_open(Construct::kIf, 2);
      case kKeywordThen: return if_then();
      case kKeywordElse: return if_else();
      case kKeywordEndIf: return if_end();
      case kKeywordChoose: return choice_start();
      case kKeywordCase: return case_start();
      case kKeywordGives: return case_gives();
      case kKeywordEndCase: return case_end();
      case kKeywordOtherwise: return otherwise();
      case kKeywordEndChoose: return choice_end();
      default:
        break;
    }
    pending_function_ = k;  // a function: "[" must follow
    return true;
  }

  bool if_then() {
    Entry* open = close_clause(kErrorMisplacedThen);
    if (open == nullptr) return false;
    if (open->construct != Construct::kIf) return fail(kErrorMisplacedThen);
    emit(kOpJumpIfFalse);
    // Filled by ELSE, or by ENDIF when there is no ELSE.
    open->position = emit_field(0);
    open->construct = Construct::kThen;
    // Only the condition's mark goes; the entry stays open for the next clause.
    pop();
    return true;
  }

  bool if_else() {
    Entry* open = close_clause(kErrorMisplacedElse);
    if (open == nullptr) return false;
    if (open->construct != Construct::kThen) return fail(kErrorMisplacedElse);
    emit(kOpJump);
    const size_t jump = emit_field(0);
    // Filled after the jump has been written, so a false condition lands behind it, at the start
    // of the ELSE part.
    fill(open->position);
    open->position = jump;
    open->construct = Construct::kElse;
    pop();
    return true;
  }

  bool if_end() {
    Entry* open = close_clause(kErrorMisplacedEndIf);
    if (open == nullptr) return false;
    if (open->construct != Construct::kThen && open->construct != Construct::kElse) {
      return fail(kErrorMisplacedEndIf);
    }
    if (open->construct == Construct::kThen) {  // no else: an empty text
      emit(kOpJump);
      const size_t jump = emit_field(0);
      fill(open->position);
      emit(kOpTextLiteral);
      emit(0);
      open->position = jump;
    }
    // The opcode comes before the fill on purpose of order: the THEN part jumps past kOpEndIf,
    // while the ELSE part or the empty text runs through it. Swapping the two lines would change
    // that.
    emit(kOpEndIf);
    fill(open->position);
    pop();
    pop();
    return mark_operand();
  }

  // The operand on top is the selector; the choice takes its place.
  bool choice_start() {
    // Nothing pending is completed first, so in A + B CHOOSE only B is the selector and the
    // choice's result is added to A.
    if (!top_is_operand()) return fail(kErrorMisplacedChoice);
    emit(kOpChoiceStart);
    pop();
    return push_open(Construct::kChoice, 2);
  }

  bool between_alternatives() const {
    // Once OTHERWISE has been seen, neither a further CASE nor a second OTHERWISE is accepted.
    return top_is_open(Construct::kChoice) && !stack_.back().after_otherwise;
  }

  bool case_start() {
    if (!between_alternatives()) return fail(kErrorMisplacedCase);
    return push_open(Construct::kCase, 2);
  }

  bool case_gives() {
    Entry* open = close_clause(kErrorMisplacedGives);
    if (open == nullptr) return false;
    if (open->construct != Construct::kCase) return fail(kErrorMisplacedGives);
    emit(kOpJumpIfFalse);
    // Filled at ENDCASE, so a condition that fails goes on to the next alternative.
    open->position = emit_field(0);
    open->construct = Construct::kCaseValue;
    pop();
    return true;
  }

  bool case_end() {
    Entry* open = close_clause(kErrorMisplacedEndCase);
    if (open == nullptr) return false;
    if (open->construct != Construct::kCaseValue) return fail(kErrorMisplacedEndCase);
    // The top three entries are the choice, the alternative and its value. The choice is there
    // because case_start() opens an alternative only directly on one.
    Entry& choice = stack_[stack_.size() - 3];  // below the alternative
    emit(kOpJump);
    // The end of the choice is not known yet, so each alternative's jump links to the previous one
    // and the choice keeps the newest.
    const size_t jump = emit_field(choice.position);
    choice.position = jump;
    fill(open->position);
    pop();
    pop();
    return true;
  }

  bool otherwise() {
    if (!between_alternatives()) return fail(kErrorMisplacedOtherwise);
    // No code is needed: when the last case fails, its jump already lands where the default value
    // begins.
    stack_.back().after_otherwise = true;
    return true;
  }

  bool choice_end() {
    if (top_is_open(Construct::kChoice)) {  // no default value
      emit(kOpTextLiteral);
      emit(0);
    } else {
      Entry* open = close_clause(kErrorMisplacedChoice);
      if (open == nullptr) return false;
      if (open->construct != Construct::kChoice) return fail(kErrorMisplacedChoice);
      pop();
    }
    // Either branch leaves the choice on top. Its jumps are filled before kOpChoiceEnd is written,
    // so every alternative runs that opcode; without any case the chain is 0 and nothing is
    // filled.
    fill_chain(stack_.back().position);
    emit(kOpChoiceEnd);
    pop();
    return mark_operand();
  }

  bool finish() {
    if (pending_function_ != 0) return fail(kErrorMisplacedOpenArguments);
    if (stack_.empty()) return false;  // nothing but blanks and comments
    size_t unused = 0;
    // One operand must remain. For "(1 + 2" the sum is completed, but the open bracket below it
    // makes two entries, and the source is reported as left open.
    if (!top_is_operand() || !reduce(0, 0, &unused) || stack_.size() != 1) {
      return fail(kErrorLeftOpen);
    }
    emit(kOpEnd);
    return check_code_length();
  }

  SourceScanner scanner_;
  std::vector<Entry> stack_;
  // The sum of `cells` over the stack, kept by push() and pop() alone.
  int cells_ = 0;
  std::vector<uint8_t> code_;
  CompileError error_;
  SourcePosition where_;
  int pending_function_ = 0;  // a function keyword waiting for its "["
};

}  // namespace

CompileResult CalcCompiler::compile(std::span<const uint8_t> source) const {
  // Each call has its own Translation, so nothing carries over from one source to the next.
  return Translation(source, keywords_, conventions_).run();
}

}  // namespace zq
