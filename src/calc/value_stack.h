// The value stack of calculations: 512 bytes shared by all nested
// evaluations, each working above the floor it started at. An item is its
// data followed by its type and its length, so that the top item is found
// from the end:
//
//   offset      width  meaning
//   0           n      the data (calc_value.h)
//   n           1      the type
//   n + 1       1      n (0..255)
//
// An item is pushed only when it fits; a pop from an empty stack (down to
// the floor) gives an empty text.
//
// A number item has one of two forms of the same eight bytes' length
// (calc_value.h): packed (type 8) or scaled (type 9). Only the number
// operations (number_pair, top_number) see the scaled form; every other
// way of looking at an item (peek, pop, item_ending_at) first packs it in
// place, so the stack then holds exactly the bytes it would hold had the
// number been packed all along.

#ifndef ZQ_CALC_VALUE_STACK_H_
#define ZQ_CALC_VALUE_STACK_H_

#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "calc/calc_value.h"

namespace zq {

class ValueStack {
 public:
  static constexpr int kBytes = 512;
  static constexpr int kItemOverhead = 2;
  static constexpr int kMaxItemData = 255;
  static constexpr int kNumberItem = PackedDecimal::kSize + kItemOverhead;

  // The data of a number item as number_pair and top_number give it: its
  // form, and a new value of either form written over it.
  static bool is_scaled(const uint8_t* number) {
    return number[PackedDecimal::kSize] ==
           static_cast<uint8_t>(CalcType::kScaledNumber);
  }
  static void set_number(uint8_t* number, const PackedDecimal& x) {
    x.to_bytes(number);
    number[PackedDecimal::kSize] = static_cast<uint8_t>(CalcType::kNumber);
  }
  static void set_number(uint8_t* number, const ScaledDecimal& x) {
    put_scaled_number(number, x);
    number[PackedDecimal::kSize] = static_cast<uint8_t>(CalcType::kScaledNumber);
  }

  // A view of an item's data, valid until the next push.
  struct Item {
    CalcType type = CalcType::kText;
    const uint8_t* data = nullptr;
    int length = 0;
    std::span<const uint8_t> bytes() const {
      return {data, static_cast<size_t>(length)};
    }
    // A packed number: the only form of a number an Item shows.
    bool is_number() const {
      return type == CalcType::kNumber && length == PackedDecimal::kSize;
    }
  };

  int top() const { return top_; }
  // REQUIRES: 0 <= top <= top().
  void truncate(int top) { top_ = top; }

  // `data` may lie inside the stack (memmove). False when the item does not
  // fit and was not pushed.
  bool push(CalcType type, const uint8_t* data, int length) {
    if (length < 0 || length > kMaxItemData || top_ + length + kItemOverhead > kBytes) {
      return false;
    }
    if (length == PackedDecimal::kSize) {
      // Numbers, most items: one word through a register (it may overlap).
      uint64_t word;
      std::memcpy(&word, data, sizeof word);
      std::memcpy(bytes_.data() + top_, &word, sizeof word);
    } else if (length > 0) {
      std::memmove(bytes_.data() + top_, data, static_cast<size_t>(length));
    }
    top_ += length;
    bytes_[static_cast<size_t>(top_++)] = static_cast<uint8_t>(type);
    bytes_[static_cast<size_t>(top_++)] = static_cast<uint8_t>(length);
    return true;
  }

  // The item that ends at `end`, when it lies wholly above `floor`; a
  // scaled number is packed first.
  bool item_ending_at(int end, int floor, Item& item) {
    if (end - floor < kItemOverhead || end > top_) return false;
    const int length = bytes_[static_cast<size_t>(end - 1)];
    const int start = end - kItemOverhead - length;
    if (start < floor) return false;
    uint8_t* const data = bytes_.data() + start;
    if (length == PackedDecimal::kSize && is_scaled(data)) pack(data);
    item.type = static_cast<CalcType>(bytes_[static_cast<size_t>(end - 2)]);
    item.data = data;
    item.length = length;
    return true;
  }

  bool peek(int floor, Item& item) { return item_ending_at(top_, floor, item); }

  // The data of the top two items when both are numbers (of either form)
  // lying wholly above `floor`: the lower (left) operand's 8 bytes at the
  // pointer, the upper (right) one's kNumberItem bytes further on; nullptr
  // otherwise.
  // An operation on two numbers writes its result over the left operand
  // and then calls drop_number(): the same bytes as pop, pop and a push
  // of the result, without taking the items apart.
  uint8_t* number_pair(int floor) {
    if (top_ - floor < 2 * kNumberItem) return nullptr;
    const uint8_t* end = bytes_.data() + top_;
    if (!is_number_item_ending_at(end) ||
        !is_number_item_ending_at(end - kNumberItem)) {
      return nullptr;
    }
    return bytes_.data() + top_ - 2 * kNumberItem;
  }
  // The data of the top item when it is a number (of either form) wholly
  // above `floor`.
  uint8_t* top_number(int floor) {
    if (top_ - floor < kNumberItem || !is_number_item_ending_at(bytes_.data() + top_)) {
      return nullptr;
    }
    return bytes_.data() + top_ - kNumberItem;
  }
  // A number pushed now would fit.
  bool has_room_for_number() const { return top_ + kNumberItem <= kBytes; }
  // REQUIRES: the top item is a number (number_pair or top_number said so).
  void drop_number() { top_ -= kNumberItem; }

  Item pop(int floor) {
    Item item;
    if (!peek(floor, item)) {
      if (top_ > floor) top_ = floor;  // nothing whole is left above the floor
      return Item{CalcType::kText, bytes_.data(), 0};
    }
    top_ -= item.length + kItemOverhead;
    return item;
  }

 private:
  // Kept out of the callers, which mostly meet other items.
  [[gnu::noinline]] static void pack(uint8_t* number) {
    set_number(number, decimal_from_scaled(get_scaled_number(number)));
  }

  static_assert((static_cast<uint8_t>(CalcType::kNumber) | 1) ==
                static_cast<uint8_t>(CalcType::kScaledNumber));
  static bool is_number_item_ending_at(const uint8_t* end) {
    // Types 8 and 9 differ in their lowest bit only.
    return end[-1] == PackedDecimal::kSize &&
           (end[-2] | 1) == static_cast<uint8_t>(CalcType::kScaledNumber);
  }

  std::array<uint8_t, kBytes> bytes_{};
  int top_ = 0;
};

}  // namespace zq

#endif  // ZQ_CALC_VALUE_STACK_H_
