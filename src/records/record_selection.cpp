/*
 * Keeps a selection of records as a list of conditions on a panel's fields, turns it into bytes
 * and back, and tests records against it. decode checks the form of the bytes alone; whether the
 * conditions still suit the panel's fields is asked separately with unfit_for, since a definition
 * can change after a selection was made. matches then requires every condition to hold, comparing
 * texts through the collating table and numbers as decimals. index_range offers an index to walk
 * instead of reading all records, when the first condition allows it.
 */
#include "records/record_selection.h"

#include <algorithm>

#include "platform/coding.h"
#include "platform/control.h"
#include "records/field_value.h"

namespace zq {
namespace {

// These values are written into the encoded selection, so changing them would make stored
// selections unreadable.
constexpr uint8_t kTextForm = 0;
constexpr uint8_t kNumberForm = 1;

std::string_view trimmed(std::span<const uint8_t> b) {
  // Trailing blanks do not count, and a field of blanks alone becomes an empty text. The result is
  // a view into the bytes, valid only as long as they are.
  size_t n = b.size();
  while (n > 0 && b[n - 1] == ' ') --n;
  return {reinterpret_cast<const char*>(b.data()), n};
}

// Texts in index order: through the collating table, a text that is the
// start of another before it.
int compare_texts(std::string_view a, std::string_view b, const Collation& c) {
  const size_t n = std::min(a.size(), b.size());
  // Characters of equal weight count as equal, so two texts can compare as 0 though their bytes
  // differ. "AB" against "ABC" finds no difference in two characters, and the shorter one comes
  // first: -1.
  for (size_t i = 0; i < n; ++i) {
    const uint8_t wa = c.weight(static_cast<uint8_t>(a[i]));
    const uint8_t wb = c.weight(static_cast<uint8_t>(b[i]));
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool number_field(const FieldEntry& f) { return f.is_integer() || f.is_decimal(); }

void put_value(std::vector<uint8_t>& out, const SelectionCondition::Value& v) {
  if (const std::string* t = std::get_if<std::string>(&v)) {
    // The length has one byte, so a longer text is cut to 255 bytes. A number has a fixed size and
    // is written without a length.
    const size_t n = std::min<size_t>(t->size(), 255);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), t->begin(), t->begin() + static_cast<std::ptrdiff_t>(n));
    return;
  }
  uint8_t b[PackedDecimal::kSize];
  std::get<PackedDecimal>(v).to_bytes(b);
  out.insert(out.end(), b, b + PackedDecimal::kSize);
}

// Reads the stored form; every fault is a sentence naming its place.
class SelectionReader {
 public:
  explicit SelectionReader(std::span<const uint8_t> d) : d_(d) {}

  // Returns false at the end of the data and leaves the position and v as they were; what names
  // the missing part in the message.
  bool byte(uint8_t& v, const char* what) {
    if (at_ >= d_.size()) return fail(std::string("ends before ") + what);
    v = d_[at_++];
    return true;
  }
  bool value(uint8_t form, SelectionCondition::Value& v) {
    if (form == kTextForm) {
      uint8_t n = 0;
      if (!byte(n, "the length of a text value")) return false;
      // at_ never passes the size, so the subtraction cannot wrap. A length of 5 with 3 bytes left
      // fails here, before anything is read past the end.
      if (d_.size() - at_ < n) return fail("ends inside a text value");
      v = std::string(reinterpret_cast<const char*>(d_.data() + at_), n);
      at_ += n;
      return true;
    }
    if (d_.size() - at_ < PackedDecimal::kSize)
      return fail("ends inside a number value");
    const PackedDecimal x = PackedDecimal::from_bytes(d_.data() + at_);
    // Checked before the position moves on, so the message names the place where the number
    // starts.
    for (int i = 0; i < PackedDecimal::kDigits; ++i) {
      if (decimal_digit(x, i) > 9) return fail("holds a number with a digit above 9");
    }
    at_ += PackedDecimal::kSize;
    v = x;
    return true;
  }
  bool fail(const std::string& why) {
    // The place is where reading stands, which is just past a byte that was read and then refused.
    why_ = "byte " + std::to_string(at_) + ": the selection " + why;
    return false;
  }
  size_t at() const { return at_; }
  size_t size() const { return d_.size(); }
  const std::string& why() const { return why_; }

 private:
  std::span<const uint8_t> d_;
  size_t at_ = 0;
  std::string why_;
};

}  // namespace

bool SelectionCondition::operator==(const SelectionCondition& o) const {
  auto same = [](const Value& a, const Value& b) {
    // Values of different kinds are never equal, and std::get below would throw on the wrong kind.
    if (a.index() != b.index()) return false;
    if (const std::string* t = std::get_if<std::string>(&a))
      return *t == std::get<std::string>(b);
    return std::get<PackedDecimal>(a).bytes == std::get<PackedDecimal>(b).bytes;
  };
  // high has a meaning only in a range, so it is left out for the other tests. Numbers are
  // compared by their bytes, not by value.
  return field == o.field && test == o.test && same(value, o.value) &&
         (test != Test::kRange || same(high, o.high));
}

// The order is format, panel (two bytes, low first), number of conditions, then for each a field,
// a test, a value form and its value, with a second value for a range. encode writes the same
// order, so both must change together.
std::optional<RecordSelection> RecordSelection::decode(std::span<const uint8_t> data,
                                                       std::string* why) {
  SelectionReader in(data);
  auto failed = [&]() -> std::optional<RecordSelection> {
    // The reason is taken from the reader, so a fault found here must go through in.fail before
    // failed is called.
    if (why != nullptr) *why = in.why();
    return std::nullopt;
  };
  uint8_t format = 0, lo = 0, hi = 0, count = 0;
  if (!in.byte(format, "its format")) return failed();
  if (format != kFormat) {
    in.fail("has format " + std::to_string(format) + ", not 1");
    return failed();
  }
  if (!in.byte(lo, "its panel") || !in.byte(hi, "its panel")) return failed();
  // Bytes 5 and 0 give panel 5; bytes 44 and 1 give 44 + 256 = 300, which is refused.
  const int panel = lo | hi << 8;
  if (panel < 1 || panel > 255) {
    in.fail("names panel " + std::to_string(panel));
    return failed();
  }
  if (!in.byte(count, "its number of conditions")) return failed();
  std::vector<SelectionCondition> conditions;
  // A count of 0 is accepted and gives a selection that every record matches.
  for (int i = 0; i < count; ++i) {
    SelectionCondition c;
    uint8_t field = 0, test = 0, form = 0;
    if (!in.byte(field, "a field number")) return failed();
    if (field == 0) {
      in.fail("names field 0");
      return failed();
    }
    if (!in.byte(test, "a test")) return failed();
    // Refused before the cast below, so no unknown number becomes a Test.
    if (test < 1 || test > 3) {
      in.fail("has test " + std::to_string(test) + ", not 1 to 3");
      return failed();
    }
    if (!in.byte(form, "a value form")) return failed();
    if (form != kTextForm && form != kNumberForm) {
      in.fail("has value form " + std::to_string(form) + ", not 0 or 1");
      return failed();
    }
    c.field = field;
    c.test = static_cast<SelectionCondition::Test>(test);
    // matches takes the value of such a test as a text without asking, so a number must not get
    // through.
    if (c.test == SelectionCondition::Test::kContains && form != kTextForm) {
      in.fail("tests a number for a text it contains");
      return failed();
    }
    if (!in.value(form, c.value)) return failed();
    // Both ends are read in the one form, so a range cannot run from a text to a number.
    if (c.test == SelectionCondition::Test::kRange && !in.value(form, c.high))
      return failed();
    conditions.push_back(std::move(c));
  }
  // Bytes left over mean that the count and the contents disagree, so the whole selection is
  // refused.
  if (in.at() != in.size()) {
    in.fail("goes on after its last condition");
    return failed();
  }
  return RecordSelection(panel, std::move(conditions));
}

RecordSelection RecordSelection::decode_or_abort(std::span<const uint8_t> data,
                                                 const std::string& where) {
  std::string why;
  std::optional<RecordSelection> s = decode(data, &why);
  // The return below relies on error_abort not coming back, since s is empty here.
  if (!s) error_abort(kDamagedSelectionError, where + ", " + why);
  return *s;
}

std::vector<uint8_t> RecordSelection::encode() const {
  std::vector<uint8_t> out(kHeaderBytes);
  out[0] = kFormat;
  put_u16(out.data() + 1, static_cast<uint16_t>(panel_));
  // Conditions past the maximum are left out, and the loop runs to this same count, so the header
  // agrees with what follows.
  out[3] = static_cast<uint8_t>(std::min<size_t>(conditions_.size(), kMaxConditions));
  for (size_t i = 0; i < out[3]; ++i) {
    const SelectionCondition& c = conditions_[i];
    out.push_back(static_cast<uint8_t>(c.field));
    out.push_back(static_cast<uint8_t>(c.test));
    out.push_back(c.is_text() ? kTextForm : kNumberForm);
    put_value(out, c.value);
    if (c.test == SelectionCondition::Test::kRange) put_value(out, c.high);
  }
  return out;
}

// An empty answer means the selection fits; otherwise it is the reason, for the first misfit
// found.
std::string RecordSelection::unfit_for(const PanelDefinition& panel) const {
  if (panel.number() != panel_) {
    return "it was made for panel " + std::to_string(panel_) + ", not panel " +
           std::to_string(panel.number());
  }
  for (const SelectionCondition& c : conditions_) {
    const std::string name = "field " + std::to_string(c.field);
    std::optional<FieldEntry> f = panel.field(c.field);
    if (!f) return name + " is gone";
    if (!f->is_stored() || f->is_long_text()) return name + " is not a stored value";
    // A field that is neither integer nor decimal counts as text. A text condition on a number
    // field compares true with false here and is reported as holding numbers now.
    if (c.is_text() != !number_field(*f))
      return name + " holds " + (c.is_text() ? "numbers" : "texts") + " now";
  }
  return {};
}

int compare_field_value(const FieldEntry& field, std::span<const uint8_t> record,
                        const SelectionCondition::Value& value,
                        const Collation& collation) {
  // The kind of the value, not of the field, decides how the bytes are read, so unfit_for should
  // have found the two to agree.
  if (const std::string* t = std::get_if<std::string>(&value))
    return compare_texts(trimmed(field_bytes(field, record)), *t, collation);
  const int c =
      decimal_compare(field_decimal(field, record), std::get<PackedDecimal>(value));
  // Brought to exactly -1, 0 or 1, as for texts.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void put_condition_value(const FieldEntry& field, std::span<uint8_t> record,
                         const SelectionCondition::Value& value) {
  // As in compare_field_value, the value's kind chooses the way, so it must suit the field.
  if (const std::string* t = std::get_if<std::string>(&value)) {
    set_field_text(field, record, *t);
  } else {
    set_field_decimal(field, record, std::get<PackedDecimal>(value));
  }
}

bool field_contains(const FieldEntry& field, std::span<const uint8_t> record,
                    std::string_view text, const Collation& collation) {
  const std::string_view v = trimmed(field_bytes(field, record));
  auto same = [&](char a, char b) {
    return collation.weight(static_cast<uint8_t>(a)) ==
           collation.weight(static_cast<uint8_t>(b));
  };
  // An empty text is found in a field with something in it, but not in a blank one, where the
  // start of the search is also its end.
  return std::search(v.begin(), v.end(), text.begin(), text.end(), same) != v.end();
}

int RecordSelection::against_range(const SelectionCondition& c,
                                   const PanelDefinition& panel,
                                   std::span<const uint8_t> record,
                                   const Collation& collation) {
  std::optional<FieldEntry> f = panel.field(c.field);
  // A field that is gone counts as outside the range, so matches refuses the record.
  if (!f) return 1;
  // Both ends belong to the range: for 10 to 20, the value 5 gives -1, 10 and 20 give 0, and 21
  // gives 1. Meant for range conditions only, since high is not set for others.
  if (compare_field_value(*f, record, c.value, collation) < 0) return -1;
  return compare_field_value(*f, record, c.high, collation) > 0 ? 1 : 0;
}

bool RecordSelection::matches(const PanelDefinition& panel,
                              std::span<const uint8_t> record,
                              const Collation& collation) const {
  for (const SelectionCondition& c : conditions_) {
    std::optional<FieldEntry> f = panel.field(c.field);
    // A condition that cannot be tested fails rather than being passed over.
    if (!f) return false;
    switch (c.test) {
      case SelectionCondition::Test::kEqual:
        if (compare_field_value(*f, record, c.value, collation) != 0) return false;
        break;
      case SelectionCondition::Test::kRange:
        if (against_range(c, panel, record, collation) != 0) return false;
        break;
      case SelectionCondition::Test::kContains:
        if (!field_contains(*f, record, std::get<std::string>(c.value), collation))
          return false;
        break;
    }
  }
  return true;
}

std::optional<RecordSelection::IndexRange> RecordSelection::index_range(
    const PanelDefinition& panel) const {
  // Only the first condition is looked at, so a range further down the list yields no index.
  if (conditions_.empty() || conditions_[0].test != SelectionCondition::Test::kRange)
    return std::nullopt;
  const SelectionCondition& c = conditions_[0];
  for (const PanelIndex& index : panel.indexes()) {
    // The field must lead the key, or the records in the range would not lie together: for field
    // 3, keys on 3 then 1 serve, keys on 1 then 3 do not.
    if (index.key_fields.empty() || index.key_fields[0] != c.field) continue;
    // An index with condition fields can leave records out, so walking it could miss some that
    // match.
    if (!index.condition_fields.empty() || (index.flags & PanelIndex::kMaintained) == 0)
      continue;
    // The first index that serves is taken. The result points at a condition inside this selection
    // and must not outlive it.
    return IndexRange{index.number, &c};
  }
  return std::nullopt;
}

}  // namespace zq
