// Reading a transaction file item by item (the writer's side is
// transaction_writer.h). A transaction:
//
//   item           form                         in types
//   header         "#" letter ":" data CR LF    all; letters C created,
//                                               E changed, D deleted,
//                                               R run a report
//   panel          "=" number "="               C, D, E (R: the report)
//   index number   digits after the panel item  D, E
//   key field      "+" field number, value      D, E
//   end of key     "++"                         D, E (D ends here)
//   field          "*" field number, value      C, E
//   end of record  "**"                         C, E
//
// Lines may end with CR LF, CR or LF; blanks and line ends between items
// are skipped. The reader never fails: what is not an item is dropped and
// the transaction marked damaged, so that it is logged and not applied.

#ifndef ZQ_EXCHANGE_TRANSACTION_READER_H_
#define ZQ_EXCHANGE_TRANSACTION_READER_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "exchange/transaction_values.h"

namespace zq {

struct TransactionItem {
  int field = 0;
  TransactionValue value;
};

class TransactionReader {
 public:
  // The header line keeps at most this many characters.
  static constexpr size_t kHeaderLineLimit = 255;
  // Field numbers a list holds at most.
  static constexpr size_t kItemLimit = 255;

  explicit TransactionReader(std::span<const uint8_t> input) : input_(input) {}

  // Bytes read so far.
  uint64_t position() const { return at_; }
  bool at_end() const { return at_ >= input_.size(); }

  // Skips blanks and line ends, then reads the rest of the line: the
  // header of the next transaction when it begins with "#" (nothing
  // otherwise, and at the end of the input: the transactions end).
  std::optional<std::string> header();
  // "=" number "=": nothing when the input holds no such item.
  std::optional<int> panel_item();
  // Decimal digits right here; nothing when there are none.
  std::optional<int> number();
  // The items with `separator` ("*" or "+") up to the doubled separator.
  // False when the list does not end that way or an item is damaged.
  bool items(char separator, std::vector<TransactionItem>& out);

 private:
  int peek(size_t ahead = 0) const {
    return at_ + ahead < input_.size() ? input_[at_ + ahead] : -1;
  }
  void skip_space();
  // A value after its field number: quoted runs, line breaks and
  // attribute changes up to the next separator.
  TransactionValue value(char separator);
  // After the opening double quote.
  std::string quoted(char separator);

  std::span<const uint8_t> input_;
  size_t at_ = 0;
};

}  // namespace zq

#endif  // ZQ_EXCHANGE_TRANSACTION_READER_H_
