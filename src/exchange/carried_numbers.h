// Automatic numbers a record brings with it from another file: the field
// keeps the number it carries, and the panel's counter moves past it so
// that records typed later get numbers of their own.

#ifndef ZQ_EXCHANGE_CARRIED_NUMBERS_H_
#define ZQ_EXCHANGE_CARRIED_NUMBERS_H_

#include <cstdint>
#include <span>
#include <vector>

#include "exchange/transaction_apply.h"

namespace zq {

// The automatically numbered fields of p's working copy whose number the
// store will not assign (their bit of `numbers_at_store` is clear).
std::vector<FieldEntry> carried_number_fields(const OpenPanel& p);

// After `record` is stored: each counter of `fields` moves past the
// record's number when it is not past it already.
void move_counters_past(ApplyTarget& target, OpenPanel& p,
                        const std::vector<FieldEntry>& fields,
                        std::span<const uint8_t> record);

}  // namespace zq

#endif  // ZQ_EXCHANGE_CARRIED_NUMBERS_H_
