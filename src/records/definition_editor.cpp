/*
 * Edits a panel definition in memory, keeping the parts that depend on each other in step. A
 * picture is parsed, checked against the window and turned into a storage class, length byte and
 * modifier; the field entry, its properties and the record layout are then brought up to date. The
 * index, link and posting functions follow one pattern: read a copy of the entry, change it and
 * put it back. Panel flags that sum up fields or indexes are updated after the entries they depend
 * on.
 */
#include "records/definition_editor.h"

#include <algorithm>

#include "records/field_value.h"

namespace zq {
namespace {

constexpr size_t kMaxConditionFields = 8;
constexpr int kDigitsOfAnInteger = 10;  // 10 digit positions need a decimal

// The parts of a field entry that its picture decides: the class bits, the length byte and the
// modifier flag. What the length byte means depends on the edit kind.
struct Storage {
  uint8_t storage_class = kTextClass;
  uint8_t length = 0;
  bool modifier = false;
};

Storage storage_for(const Picture& picture) {
  switch (edit_kind(picture)) {
    case 1:
      return {kTextClass, static_cast<uint8_t>(picture.width), false};
    case 2:
      return {kInt24Class, 0, false};
    case 3:
      return {kInt16Class, 0, true};
    case 6:
      return {kInt32Class, 0, true};
    case 4:
      // Nine digits reach 999999999, which a signed 4-byte integer holds; ten nines would pass its
      // limit of 2147483647, so ten positions take the decimal class.
      return {
          picture.digit_positions < kDigitsOfAnInteger ? kInt32Class : kDecimalClass,
          static_cast<uint8_t>(picture.digit_positions), true};
    default:
      // Here the length byte holds the decimals, not the digit positions: "G-ZZZ9.99" is stored as
      // a 4-byte integer with length 2.
      return {
          picture.digit_positions < kDigitsOfAnInteger ? kInt32Class : kDecimalClass,
          static_cast<uint8_t>(picture.decimals), false};
  }
}

// Replaces only the class bits and the modifier, so the kind and the other option bits of the
// entry survive.
void apply_storage(FieldEntry& e, const Storage& s) {
  e.options =
      static_cast<uint8_t>((e.options & ~FieldEntry::kClassMask) | s.storage_class);
  e.length = s.length;
  e.flags = static_cast<uint8_t>(s.modifier ? (e.flags | FieldEntry::kTypeModifier)
                                            : (e.flags & ~FieldEntry::kTypeModifier));
}

// Puts a length byte before the characters: "A10" becomes 3, 'A', '1', '0', and an empty text
// becomes a single 0.
std::vector<uint8_t> counted(std::string_view s) {
  std::vector<uint8_t> out(s.size() + 1);
  out[0] = static_cast<uint8_t>(s.size());
  std::copy(s.begin(), s.end(), out.begin() + 1);
  return out;
}

void set_picture_properties(PanelDefinition& panel, int field, std::string_view text,
                            const Picture& picture) {
  panel.set_property(field, kPictureProperty, counted(text));
  // Width and height are stored as at least 1, the same minimum that fits_window uses, so the
  // stored rectangle is the one that was checked.
  const uint8_t rectangle[] = {static_cast<uint8_t>(std::max(1, picture.width)),
                               static_cast<uint8_t>(std::max(1, picture.lines))};
  panel.set_property(field, kRectangleProperty, rectangle);
}

bool fits_window(const PanelDefinition& panel, const Picture& picture, int col,
                 int row) {
  return col + std::max(1, picture.width) <= panel.width() &&
         row + std::max(1, picture.lines) <= panel.height();
}

// The flag stands for all fields together, so clearing one field's posting bit is not enough to
// clear it; the fields are scanned anew. Call this after the changed entry has been put back.
void recompute_posting_flag(PanelDefinition& panel) {
  bool any = false;
  panel.for_each_field([&](const FieldEntry& e) { any = any || e.is_posting(); });
  panel.set_flags(
      static_cast<uint8_t>(any ? (panel.flags() | PanelDefinition::kHasPosting)
                               : (panel.flags() & ~PanelDefinition::kHasPosting)));
}

}  // namespace

// storage_for and change_picture both branch on these numbers, and change_picture treats 4 and 5
// as the range of numeric pictures.
int edit_kind(const Picture& picture) {
  switch (picture.kind) {
    case PictureKind::kText:
      return 1;
    case PictureKind::kMultiLineText:
      return 2;
    case PictureKind::kDateTime:
      return picture.letter == 'T' ? 6 : 3;
    default:
      return picture.decimals == 0 ? 4 : 5;
  }
}

int free_field_number(const PanelDefinition& panel) {
  for (int n = 1; n <= PanelDefinition::kMaxFields; ++n) {
    if (!panel.field(n)) return n;
  }
  return 0;
}

int add_field_from_picture(PanelDefinition& panel, std::string_view text, int col,
                           int row, bool derived, const NationalSettings& national,
                           int number) {
  std::optional<Picture> picture = picture_try_parse(text, national);
  // The picture is judged before the number, so a bad picture is reported even when no field
  // number is free.
  if (!picture || !fits_window(panel, *picture, col, row))
    return -kPictureOutsideWindowScreen;
  if (number == 0) number = free_field_number(panel);
  // A number asked for by the caller that is already taken gives 0 as well.
  if (number == 0 || panel.field(number)) return 0;
  FieldEntry e;
  e.number = static_cast<uint8_t>(number);
  // The kind is assigned to the whole byte, so it has to come before apply_storage adds the class
  // bits.
  e.options = derived ? kDerivedField : kPlainField;
  apply_storage(e, storage_for(*picture));
  // The work is done on a copy, because whether the definition still fits is known only after the
  // field, its properties and the layout are in. The caller's panel is replaced on success alone.
  PanelDefinition changed = panel;
  changed.add_field(e, col, row);
  set_picture_properties(changed, number, text, *picture);
  changed.lay_out_record();
  // The picture is also read back, so that a field whose picture property was not stored counts as
  // a failure.
  if (!changed.fits_object() ||
      !changed.property(*changed.field(number), kPictureProperty)) {
    return -kDefinitionFullText;
  }
  panel = std::move(changed);
  return number;
}

int change_picture(PanelDefinition& panel, int field, std::string_view text,
                   bool has_records, const NationalSettings& national,
                   std::optional<bool> to_derived) {
  std::optional<FieldEntry> e = panel.field(field);
  if (!e) return kPictureChangeRefusedScreen;
  std::optional<Picture> picture = picture_try_parse(text, national);
  std::optional<FieldDescriptor> d = panel.descriptor(*e);
  if (!picture || !d || !fits_window(panel, *picture, d->col, d->row)) {
    return kPictureOutsideWindowScreen;
  }
  const bool derived_now = e->kind() == kDerivedField;
  const bool derived_after = to_derived.value_or(derived_now);
  const Storage wanted = storage_for(*picture);
  if (has_records) {
    // Existing records either have bytes for this field or have none, so it cannot change between
    // derived and stored.
    if (derived_now != derived_after) {
      return derived_now ? kDerivedToStoredRefusedScreen
                         : kStoredToDerivedRefusedScreen;
    }
    // A derived field has no bytes in the records, so the comparisons with its old storage are
    // skipped.
    if (e->is_stored()) {
      const Picture old = field_picture(panel, *e, national);
      if (edit_kind(old) != edit_kind(*picture)) return kPictureChangeRefusedScreen;
      // The width of a text is its size in the record: "A10" may become "U10" but not "A12".
      if (e->storage_class() == kTextClass && picture->width != e->length) {
        return kPictureChangeRefusedScreen;
      }
      // "G999" may become "G99999", as both are 4-byte integers, but "G9999999999" would need the
      // decimal class and is refused.
      if (e->is_integer() && edit_kind(*picture) >= 4 && edit_kind(*picture) <= 5 &&
          wanted.storage_class != e->storage_class()) {
        return kPictureChangeRefusedScreen;
      }
    }
    // Only byte 3, the modifier and the properties change.
    FieldEntry changed = *e;
    changed.length = wanted.length;
    changed.flags = static_cast<uint8_t>(
        wanted.modifier ? (changed.flags | FieldEntry::kTypeModifier)
                        : (changed.flags & ~FieldEntry::kTypeModifier));
    // A stored text that gets here has the same width as before, so its length byte is already
    // right.
    if (e->storage_class() != kTextClass) panel.put_field(changed);
  } else {
    FieldEntry changed = *e;
    apply_storage(changed, wanted);
    // A field that stops being derived becomes plain; one that was not derived keeps its kind,
    // such as linked.
    changed.options = static_cast<uint8_t>(
        (changed.options & ~FieldEntry::kKindMask) |
        (derived_after ? kDerivedField
                       : (e->kind() == kDerivedField ? kPlainField : e->kind())));
    panel.put_field(changed);
  }
  set_picture_properties(panel, field, text, *picture);
  // Runs after the entry is in place, since a new class or width moves the fields behind it.
  panel.lay_out_record();
  return 0;
}

void set_link(PanelDefinition& panel, int field, const LinkDefinition& link) {
  std::optional<FieldEntry> e = panel.field(field);
  if (!e) return;
  panel.set_property(field, kLinkProperty, link.encode());
  // The entry is read again after the property is set, so that an older copy does not overwrite
  // it. The kind below is still judged from the first copy, taken before the link bit was added.
  FieldEntry changed = *panel.field(field);
  changed.options |= 0x02;
  if (e->kind() == kDerivedField)
    changed.options = static_cast<uint8_t>(changed.options | kLinkMarker);
  panel.put_field(changed);
}

void remove_link(PanelDefinition& panel, int field) {
  if (!panel.field(field)) return;
  panel.remove_property(field, kLinkProperty);
  panel.remove_property(field, kLinkSearchProperty);
  FieldEntry changed = *panel.field(field);
  changed.options = static_cast<uint8_t>(changed.options & ~0x02);
  panel.put_field(changed);
}

int add_index(PanelDefinition& panel, const std::vector<uint8_t>& key_fields) {
  const int number = panel.free_index_number();
  if (number == 0) return 0;  // every number up to the highest is taken
  PanelIndex d;
  d.number = static_cast<uint8_t>(number);
  d.flags = 0;
  d.key_fields = key_fields;
  panel.put_index(d);
  return number;
}

void set_index_keys(PanelDefinition& panel, int index,
                    const std::vector<uint8_t>& key_fields, bool has_records) {
  std::optional<PanelIndex> d = panel.index(index);
  // Equal key fields end the call here, so an index that has not changed keeps its tree.
  if (!d || d->number != index || d->key_fields == key_fields) return;
  d->key_fields = key_fields;
  // The new keys must be stored first, because empty_index reads the definition from the panel
  // again and would otherwise write back the old ones.
  panel.put_index(*d);
  empty_index(panel, index, has_records);
}

void empty_index(PanelDefinition& panel, int index, bool has_records) {
  std::optional<PanelIndex> d = panel.index(index);
  if (!d || d->number != index) return;
  d->root = 0;
  d->flags = static_cast<uint8_t>(d->flags & ~PanelIndex::kMaintained);
  // Without records there are no entries to rebuild, so neither the index nor the panel is marked.
  if (has_records) {
    d->flags |= PanelIndex::kToBuild;
    panel.set_flags(panel.flags() | PanelDefinition::kIndexesChanged);
  }
  panel.put_index(*d);
}

void set_index_conditions(PanelDefinition& panel, int index,
                          const std::vector<uint8_t>& condition_fields) {
  std::optional<PanelIndex> d = panel.index(index);
  if (!d || d->number != index) return;
  // Condition fields past the eighth are dropped without notice, and the smaller count also keeps
  // the end of the copy inside a shorter list.
  d->condition_fields.assign(
      condition_fields.begin(),
      condition_fields.begin() +
          static_cast<long>(std::min(condition_fields.size(), kMaxConditionFields)));
  d->flags = static_cast<uint8_t>(d->condition_fields.empty()
                                      ? (d->flags & ~PanelIndex::kConditional)
                                      : (d->flags | PanelIndex::kConditional));
  panel.put_index(*d);
}

void delete_index(PanelDefinition& panel, int index) {
  std::optional<PanelIndex> d = panel.index(index);
  if (!d || d->number != index) return;
  panel.remove_index(index);
}

void add_posting_target(PanelDefinition& panel, int field, uint8_t mode,
                        uint8_t link_field, uint8_t target_field) {
  std::optional<FieldEntry> e = panel.field(field);
  if (!e) return;
  std::vector<uint8_t> list;
  if (auto p = panel.property(*e, kPostingProperty)) list.assign(p->begin(), p->end());
  // Each target takes three bytes at the end of the list, so the order of adding is kept and the
  // last target can be cut off again.
  list.insert(list.end(), {mode, link_field, target_field});
  panel.set_property(field, kPostingProperty, list);
  FieldEntry changed = *panel.field(field);
  changed.options |= FieldEntry::kPosting;
  panel.put_field(changed);
  recompute_posting_flag(panel);
}

void remove_last_posting_target(PanelDefinition& panel, int field) {
  std::optional<FieldEntry> e = panel.field(field);
  if (!e) return;
  std::vector<uint8_t> list;
  if (auto p = panel.property(*e, kPostingProperty)) list.assign(p->begin(), p->end());
  if (list.size() >= 3) list.resize(list.size() - 3);
  // This also holds when the field had no targets at all; the posting bit is then cleared just the
  // same.
  if (list.empty()) {
    panel.remove_property(field, kPostingProperty);
    FieldEntry changed = *panel.field(field);
    changed.options = static_cast<uint8_t>(changed.options & ~FieldEntry::kPosting);
    panel.put_field(changed);
  } else {
    panel.set_property(field, kPostingProperty, list);
  }
  recompute_posting_flag(panel);
}

void set_field_options(PanelDefinition& panel, int field, uint8_t options_on,
                       uint8_t options_off, uint8_t flags_on, uint8_t flags_off) {
  std::optional<FieldEntry> e = panel.field(field);
  if (!e) return;
  // Clearing comes last, so a bit given in both masks ends up off.
  e->options = static_cast<uint8_t>((e->options | options_on) & ~options_off);
  e->flags = static_cast<uint8_t>((e->flags | flags_on) & ~flags_off);
  panel.put_field(*e);
  if (e->is_stored()) panel.lay_out_record();
  // The posting bit is one of the option bits and may have just changed.
  recompute_posting_flag(panel);
}

}  // namespace zq
