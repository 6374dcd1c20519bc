/*
 * Carries stored records from one panel definition to another and condenses a definition's record
 * layout into a 32-bit number. Fields are paired by number, so one that keeps its number can keep
 * its value although it moves or changes width. changes_records tells from the two definitions
 * whether stored bytes are affected, and convert builds one new record from one old one.
 */
#include "records/record_conversion.h"

#include <algorithm>

#include "records/field_value.h"

namespace zq {
namespace {

// The parts of an entry that decide where and how its value is stored.
bool same_storage(const FieldEntry& a, const FieldEntry& b) {
  return a.record_offset == b.record_offset && a.storage_class() == b.storage_class() &&
         a.length == b.length &&
         (a.flags & FieldEntry::kTypeModifier) == (b.flags & FieldEntry::kTypeModifier);
}

bool is_number(const FieldEntry& e) { return e.is_integer() || e.is_decimal(); }

// `record` must already hold empty values: a pair of types that no branch handles leaves the
// target bytes untouched.
void move_value(const FieldEntry& from, std::span<const uint8_t> old_record,
                const FieldEntry& to, std::span<uint8_t> record) {
  std::span<const uint8_t> source = field_bytes(from, old_record);
  std::span<uint8_t> target = field_bytes(to, record);
  if (source.empty() || target.empty()) return;
  if (from.storage_class() == kTextClass && to.storage_class() == kTextClass) {
    // Blank padded, or cut to the new width.
    std::fill(target.begin(), target.end(), ' ');
    // Eight bytes going into five lose the last three; three going into five end in two blanks.
    std::copy_n(source.begin(), std::min(source.size(), target.size()), target.begin());
  } else if (is_number(from) && is_number(to) && !from.is_long_text() &&
             !to.is_long_text()) {
    // Through the decimal form, so that implied decimals scale.
    set_field_decimal(to, record, field_decimal(from, old_record));
  } else if (from.storage_class() == to.storage_class() &&
             source.size() == target.size()) {
    std::copy(source.begin(), source.end(), target.begin());
  }
  // Anything else (a text become a number) starts empty.
}

}  // namespace

RecordConversion::RecordConversion(const PanelDefinition& before,
                                   const PanelDefinition& after)
    : before_(before), after_(after) {}

bool RecordConversion::changes_records() const {
  // A new length alone settles it, even if each field stays in place.
  if (before_.record_length() != after_.record_length()) return true;
  bool changed = false;
  after_.for_each_field([&](const FieldEntry& e) {
    if (!e.is_stored()) return;
    std::optional<FieldEntry> old = before_.field(e.number);
    if (!old || !old->is_stored() || !same_storage(*old, e)) changed = true;
  });
  // A removed field's bytes must not stay behind for a later field.
  before_.for_each_field([&](const FieldEntry& e) {
    if (!e.is_stored()) return;
    std::optional<FieldEntry> now = after_.field(e.number);
    if (!now || !now->is_stored()) changed = true;
  });
  return changed;
}

std::vector<uint8_t> RecordConversion::convert(
    std::span<const uint8_t> old_record) const {
  std::vector<uint8_t> padded(old_record.begin(), old_record.end());
  // A short record gets the tail of an empty one: with a length of 40 and 32 bytes given, bytes 32
  // to 39 are filled in.
  if (padded.size() < static_cast<size_t>(before_.record_length())) {
    std::vector<uint8_t> empty = empty_record(before_);
    padded.insert(padded.end(), empty.begin() + static_cast<long>(padded.size()),
                  empty.end());
  }
  // Fields without a stored predecessor keep these empty values.
  std::vector<uint8_t> record = empty_record(after_);
  after_.for_each_field([&](const FieldEntry& e) {
    if (!e.is_stored()) return;
    std::optional<FieldEntry> old = before_.field(e.number);
    if (old && old->is_stored()) move_value(*old, padded, e, record);
  });
  return record;
}

// Equal layouts visited in the same order give equal results, but different layouts can collide in
// 32 bits.
uint32_t layout_fingerprint(const PanelDefinition& panel) {
  // FNV-1a over the bytes that place and shape every stored value.
  uint32_t h = 2166136261u;
  auto mix = [&](uint32_t v) {
    // Low byte first, whatever the machine's byte order: 0x0102 goes in as 02, 01, 00, 00.
    for (int i = 0; i < 4; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 16777619u;
    }
  };
  mix(static_cast<uint32_t>(panel.record_length()));
  panel.for_each_field([&](const FieldEntry& e) {
    if (!e.is_stored()) return;
    mix(e.number);
    mix(e.storage_class());
    mix(e.length);
    mix(e.flags & FieldEntry::kTypeModifier);
    mix(e.record_offset);
  });
  return h;
}

}  // namespace zq
