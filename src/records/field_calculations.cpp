/*
 * Runs the calculations attached to a panel's fields and serves the evaluator with the field
 * values they ask for. A public call first puts its record in force through Reading, then
 * evaluates the property, and the evaluator calls back into field_value for each field it needs.
 * That callback may follow links to other records or compute another derived field, so evaluations
 * nest, and the panel, record, number and read set in force are put back after each inner one.
 * Derived values of stored records are kept in the storage's value cache until forget_panel drops
 * them.
 */
#include "records/field_calculations.h"

#include <algorithm>

#include "calc/calc_value.h"
#include "records/field_value.h"
#include "records/link_lookup.h"
#include "storage/content_stream.h"
#include "storage/key_encoding.h"
#include "values/date_time_format.h"
#include "values/number_format.h"

namespace zq {

FieldCalculations::FieldCalculations(Storage& storage, PanelStore& panels,
                                     CalcEvaluator& evaluator,
                                     const Collation& collation,
                                     const NationalSettings& national)
    : storage_(storage),
      panels_(panels),
      evaluator_(evaluator),
      collation_(collation),
      national_(national) {}

// The member initialisers save the record in force before the body replaces it, so a Reading can
// be opened inside another. It holds a pointer to the panel and a view of the bytes, so both must
// outlive it.
FieldCalculations::Reading::Reading(FieldCalculations& calculations,
                                    const Record& record)
    : calculations_(calculations),
      panel_(calculations.panel_),
      record_(calculations.record_),
      number_(calculations.number_) {
  calculations.panel_ = &record.panel;
  calculations.record_ = record.bytes;
  calculations.number_ = record.number;
  // From here on, the evaluator's field reads arrive at field_value.
  calculations.evaluator_.set_fields(&calculations);
}

FieldCalculations::Reading::~Reading() {
  calculations_.panel_ = panel_;
  calculations_.record_ = record_;
  calculations_.number_ = number_;
}

// A zero pointer and a placeholder both give an empty result, so callers need no separate test for
// a missing object. The bytes are copied out of the store's buffer.
std::vector<uint8_t> FieldCalculations::object(uint32_t pointer) {
  if (pointer == 0) return {};
  const ObjectBuffer& b = storage_.structure_store().read(pointer);
  if (b.is_placeholder()) return {};
  return {b.data().begin(), b.data().end()};
}

// Gives nothing for a property that is too short, has another source byte, lacks its code or is
// refused by the evaluator. Callers take that as "no value", which differs from an empty text.
std::optional<FieldCalculations::Value> FieldCalculations::evaluate_property(
    std::span<const uint8_t> p) {
  if (p.size() < 4) return std::nullopt;
  const uint32_t pointer = get_u24(p.data() + 1);
  if (p[0] == kConstantSource) {
    std::vector<uint8_t> text = object(pointer);
    // A counted text.
    if (!text.empty()) text.erase(text.begin());
    return Value{CalcType::kText, text};
  }
  // A constant without an object is an empty text, but a calculation without code has no value.
  if (p[0] != kCalculationSource || pointer == 0) return std::nullopt;
  const CalcResult& r = evaluator_.evaluate(object(pointer));
  if (evaluator_.last_refused()) return std::nullopt;
  // The result is copied because `r` is only a reference to what the evaluator returned.
  Value v{r.type, {r.data().begin(), r.data().end()}};
  // A long text is flattened to plain text: runs are joined, each line break becomes a blank and
  // other items are dropped. A run "ab", a break and a run "cd" give "ab cd".
  if (r.type == CalcType::kLongText) {
    const std::vector<uint8_t> text = evaluator_.long_text(r);
    v = Value{CalcType::kText, {}};
    ContentReader reader(text);
    for (ContentItem i = reader.next(); i.kind != ContentItem::Kind::kEnd;
         i = reader.next()) {
      if (i.kind == ContentItem::Kind::kRun)
        v.data.insert(v.data.end(), i.bytes.begin(), i.bytes.end());
      if (i.kind == ContentItem::Kind::kLineBreak) v.data.push_back(' ');
    }
  }
  return v;
}

std::optional<FieldCalculations::Value> FieldCalculations::derived(
    const Record& record, const FieldEntry& field) {
  Reading reading(*this, record);
  return derived_here(field);
}

// Works on the record already in force, so field_value can use it for nested derived fields
// without opening a Reading.
std::optional<FieldCalculations::Value> FieldCalculations::derived_here(
    const FieldEntry& field) {
  if (panel_ == nullptr) return std::nullopt;
  auto p = panel_->property(field, kCalculationProperty);
  if (!p) return std::nullopt;
  const uint16_t key = ValueCache::key(panel_->number(), field.number);
  // Number 0 marks a record not stored yet. It has no identity to cache under and its bytes may
  // still change, so its values are computed each time.
  if (number_ != 0) {
    // Cached values are filed by type as well, and the type is not known before the lookup, so
    // both possible ones are tried.
    for (uint8_t kind : {uint8_t{0}, uint8_t{8}}) {
      if (auto hit = storage_.values().lookup(key, number_, kind)) {
        return Value{static_cast<CalcType>(kind), {hit->begin(), hit->end()}};
      }
    }
  }
  std::optional<Value> v = evaluate_property(*p);
  // A missing value is not stored, so the calculation is tried again at the next request.
  if (v && number_ != 0 &&
      (v->type == CalcType::kText || v->type == CalcType::kNumber)) {
    storage_.values().store(key, number_, static_cast<uint8_t>(v->type), v->data);
  }
  return v;
}

std::string FieldCalculations::derived_display_text(const Record& record,
                                                    const FieldEntry& field) {
  // Opened here and not left to derived, because the picture below is looked up through panel_ and
  // needs the record still in force.
  Reading reading(*this, record);
  const NationalSettings& national = national_;
  std::optional<Value> v = derived_here(field);
  if (!v) return {};
  const Picture picture = field_picture(*panel_, field, national);
  if (v->type == CalcType::kNumber && v->data.size() == PackedDecimal::kSize) {
    const PackedDecimal x = PackedDecimal::from_bytes(v->data.data());
    // Date pictures take the number as a whole count, so it is converted to an integer first. A
    // number whose picture is neither a date nor numeric falls through to plain digits.
    if (picture.kind == PictureKind::kDateTime)
      return format_date_time(static_cast<uint32_t>(decimal_to_int32(x)), picture);
    if (picture.is_number()) return format_number(x, picture);
    return decimal_plain_text(x, national.decimal_point_char);
  }
  return std::string(v->data.begin(), v->data.end());
}

bool FieldCalculations::apply_initial_value(const PanelDefinition& panel,
                                            const FieldEntry& field,
                                            std::span<uint8_t> record,
                                            int only_if_reading) {
  // The number 0 keeps the cache out of play. Derived fields of this record are therefore
  // evaluated afresh, and the fields they read are noted too; a cached value would hide them.
  Reading reading(*this, {panel, record, 0});
  if (!field.is_stored()) return false;
  auto p = panel_->property(field, kCalculationProperty);
  if (!p) return false;
  std::bitset<256> reads;
  // The outer set is kept so that it can be put back when calls nest.
  std::bitset<256>* const outer = reads_;
  if (only_if_reading != 0) reads_ = &reads;
  std::optional<Value> v;
  // The set is a local, so reads_ must not go on pointing to it when an exception leaves this
  // function.
  try {
    v = evaluate_property(*p);
  } catch (...) {
    reads_ = outer;
    throw;
  }
  reads_ = outer;
  if (!v) return false;
  // What a calculation reads is known only after it has run, so the test comes after the
  // evaluation and before the write. If field 4 was typed and the calculation read 1 and 4, the
  // value goes in; if it read only 1, the record stays as it is. The number must be below 256,
  // since test throws beyond the size of the set.
  if (only_if_reading != 0 && !reads.test(static_cast<size_t>(only_if_reading)))
    return false;
  if (field.storage_class() == kTextClass) {
    set_field_text(field, record,
                   std::string_view(reinterpret_cast<const char*>(v->data.data()),
                                    v->data.size()));
  } else if (v->type == CalcType::kNumber && v->data.size() == PackedDecimal::kSize) {
    set_field_decimal(field, record, PackedDecimal::from_bytes(v->data.data()));
  } else {
    // A text for a number field: read with the national decimal point.
    const std::string text(v->data.begin(), v->data.end());
    set_field_decimal(field, record, decimal_parse(text, national_.decimal_point_char));
  }
  return true;
}

// Both bounds are inclusive. The value type decides how the stored bytes are compared, as
// comparing raw bytes would not follow the order of the numbers.
bool FieldCalculations::value_in_range(const FieldEntry& field,
                                       std::span<const uint8_t> value,
                                       std::span<const uint8_t> low,
                                       std::span<const uint8_t> high) {
  switch (field.value_type()) {
    case 0: {
      // Case-blind over the shorter of the value and the bound, both
      // without the blanks that pad them to the field's width: "Mary"
      // lies within "A" to "M".
      auto compare = [&](std::span<const uint8_t> bound) {
        const size_t n = std::min(trim_trailing_blanks(value).size(),
                                  trim_trailing_blanks(bound).size());
        return collation_.compare_collated(value.data(), bound.data(), n);
      };
      return compare(low) >= 0 && compare(high) <= 0;
    }
    case 8:
    case 9: {
      const PackedDecimal v = PackedDecimal::from_bytes(value.data());
      return decimal_compare(v, PackedDecimal::from_bytes(low.data())) >= 0 &&
             decimal_compare(v, PackedDecimal::from_bytes(high.data())) <= 0;
    }
    case 2: {
      // Two-byte values compare as unsigned, unlike the signed 4-byte ones below.
      const uint16_t v = get_u16(value.data());
      return v >= get_u16(low.data()) && v <= get_u16(high.data());
    }
    case 4:
    case 5: {
      const int32_t v = get_i32(value.data());
      return v >= get_i32(low.data()) && v <= get_i32(high.data());
    }
    default: {
      // Dates and times through their text form.
      std::vector<uint8_t> r(record_.begin(), record_.end());
      auto text = [&](std::span<const uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), r.begin() + field.record_offset);
        return field_display_text(*panel_, field, r, national_);
      };
      const std::string v = text(value), lo = text(low), hi = text(high);
      return v >= lo && v <= hi;
    }
  }
}

// Lets a value pass whenever no verdict can be reached: no property, one that is too short,
// another source byte, a refused condition or a bounds object of the wrong size.
bool FieldCalculations::valid(const PanelDefinition& panel, const FieldEntry& field,
                              std::span<const uint8_t> record) {
  Reading reading(*this, {panel, record, 0});
  auto p = panel_->property(field, kValidationProperty);
  if (!p || p->size() < 4) return true;
  bool ok = true;
  if ((*p)[0] == kCalculationSource) {
    const CalcResult& r = evaluator_.evaluate(object(get_u24(p->data() + 1)));
    // A refused calculation counts as passed, and its result is then not asked for its truth.
    ok = evaluator_.last_refused() || evaluator_.truth(r);
  } else if ((*p)[0] == kRangeCheck) {
    const std::vector<uint8_t> bounds = object(get_u24(p->data() + 1));
    const std::span<const uint8_t> value = field_bytes(field, record);
    const size_t n = value.size();
    // The object holds the low bound and then the high one, each as wide as the field. A 4-byte
    // integer needs 8 bytes: 0-3 are the low bound and 4-7 the high one.
    if (n > 0 && bounds.size() >= 2 * n) {
      ok = value_in_range(field, value, std::span<const uint8_t>(bounds).first(n),
                          std::span<const uint8_t>(bounds).subspan(n, n));
    }
  }
  return ok;
}

void FieldCalculations::forget_panel(int panel) {
  storage_.values().remove_panel(panel);
}

// Answers one field read of the evaluator. False means that there is no value: no record in force,
// a broken path, no linked record, or a field that is neither derived nor stored.
bool FieldCalculations::field_value(std::span<const uint8_t> path, CalcValue& out) {
  if (panel_ == nullptr || path.size() < 2) return false;
  // The field read, or the link field the path starts from.
  if (reads_ != nullptr) reads_->set(path[1]);
  // The last byte names the field; the bytes before it (after the first)
  // are link fields followed from the current record.
  const PanelDefinition* panel = panel_;
  std::span<const uint8_t> record = record_;
  // Holds the linked record that `panel` and `record` point into, so it must live until the value
  // has been taken.
  std::optional<LinkedRecord> linked;
  // A path of two bytes skips the loop and reads the current record. With three bytes, the second
  // names a link field here and the third a field of the record it leads to.
  for (size_t i = 1; i + 1 < path.size(); ++i) {
    std::optional<FieldEntry> link_field = panel->field(path[i]);
    if (!link_field) return false;
    std::optional<LinkDefinition> link = panel->link(*link_field);
    if (!link) return false;
    // On a further hop, the key is built from the previous linked record before the assignment
    // replaces it.
    linked = find_linked_record(storage_, panels_, collation_, *link,
                                link_key(storage_, collation_, *panel, *link, record));
    if (!linked) return false;
    panel = &linked->panel;
    record = linked->record;
  }
  std::optional<FieldEntry> e = panel->field(path.back());
  if (!e) return false;
  if (e->kind() == kDerivedField) {
    // A derived field of a linked record is computed on that record; the
    // record read before is the one in force again afterwards, however
    // the calculation ends.
    struct Restore {
      FieldCalculations& c;
      const PanelDefinition* panel;
      std::span<const uint8_t> record;
      uint32_t number;
      std::bitset<256>* reads;
      ~Restore() {
        c.panel_ = panel;
        c.record_ = record;
        c.number_ = number;
        c.reads_ = reads;
      }
    } restore{*this, panel_, record_, number_, reads_};
    // Without a link the record in force is already the right one, and reads_ stays set so that
    // the fields behind the derived one are noted as well.
    if (linked) {
      panel_ = &linked->panel;
      record_ = linked->record;
      // With the linked record's own number, its derived value is cached under that record and not
      // under the one the path started from.
      number_ = linked->number;
      reads_ = nullptr;  // its fields are the linked panel's
    }
    std::optional<Value> v = derived_here(*e);
    if (!v) return false;
    if (v->type == CalcType::kNumber && v->data.size() == PackedDecimal::kSize) {
      out.set_number(PackedDecimal::from_bytes(v->data.data()));
    } else {
      out.set_text(v->data);
    }
    return true;
  }
  if (!e->is_stored()) return false;
  if (e->storage_class() == kTextClass) {
    out.set_text(field_bytes(*e, record));
  } else if (e->is_long_text()) {
    // Only the reference is handed over; the text itself is fetched through long_text when it is
    // wanted.
    out.set_long_text(static_cast<uint32_t>(field_integer(*e, record)));
  } else if (e->is_integer()) {
    // As stored: the calculation packs it only when it needs the digits.
    out.set_number(static_cast<int32_t>(field_integer(*e, record)),
                   implied_decimals(*e));
  } else {
    out.set_number(field_decimal(*e, record));
  }
  return true;
}

std::vector<uint8_t> FieldCalculations::long_text(uint32_t reference) {
  std::span<const uint8_t> text = stored_long_text(storage_, reference);
  return {text.begin(), text.end()};
}

}  // namespace zq
