/*
 * Keeps a panel definition as one block of bytes and reads and edits it in place: a header with
 * offsets, then the index list, the field table and the descriptor area. Entries, descriptors and
 * indexes are handed out as decoded copies, so a change counts only once a put or set method
 * writes it back. Edits that change a part's size go through insert_bytes and erase_bytes, which
 * renew the size word, while the caller corrects the header offsets and descriptor offsets behind
 * the edit. After fields are added or removed, lay_out_record and link_navigation rebuild what
 * depends on the whole set, and problems checks the result.
 */
#include "records/panel_definition.h"

#include <algorithm>
#include <map>
#include <utility>

namespace zq {

namespace {

// Entry i of the field table at `table`, which field_count says holds it.
FieldEntry entry_in_table(const std::vector<uint8_t>& bytes, uint32_t table, int i) {
  const uint32_t at = table + static_cast<uint32_t>(i) * FieldEntry::kBytes;
  return FieldEntry::decode(std::span<const uint8_t, FieldEntry::kBytes>(&bytes[at], FieldEntry::kBytes),
                            i);
}

}  // namespace

// The item as it stands in the index list, without the length byte that put_index writes before
// it. Two key fields and no condition fields give 5 + 1 + 2 + 1 = 9 bytes: the fixed part, the key
// count, the keys and a condition count of 0.
std::vector<uint8_t> PanelIndex::encode() const {
  std::vector<uint8_t> out = {number, flags, 0, 0, 0};
  put_u24(&out[2], root);
  out.push_back(static_cast<uint8_t>(key_fields.size()));
  out.insert(out.end(), key_fields.begin(), key_fields.end());
  out.push_back(static_cast<uint8_t>(condition_fields.size()));
  out.insert(out.end(), condition_fields.begin(), condition_fields.end());
  return out;
}

// The reverse of encode. An item may end right after its key fields and then has no condition
// fields, but a count that reaches past the item's end rejects the whole item. Bytes after the
// condition fields are ignored.
std::optional<PanelIndex> PanelIndex::decode(std::span<const uint8_t> item) {
  if (item.size() < 6) return std::nullopt;
  PanelIndex d;
  d.number = item[0];
  d.flags = item[1];
  d.root = get_u24(item.data() + 2);
  size_t at = 5;
  const size_t n = item[at++];
  if (at + n > item.size()) return std::nullopt;
  d.key_fields.assign(item.begin() + static_cast<long>(at), item.begin() + static_cast<long>(at + n));
  at += n;
  if (at < item.size()) {
    const size_t m = item[at++];
    if (at + m > item.size()) return std::nullopt;
    d.condition_fields.assign(item.begin() + static_cast<long>(at),
                              item.begin() + static_cast<long>(at + m));
  }
  return d;
}

// Each list is preceded by its size in one byte, so neither the key fields nor the window may hold
// more than 255 bytes.
std::vector<uint8_t> LinkDefinition::encode() const {
  std::vector<uint8_t> out = {target_panel, start_field, index, options,
                              static_cast<uint8_t>(key_fields.size())};
  out.insert(out.end(), key_fields.begin(), key_fields.end());
  out.push_back(static_cast<uint8_t>(window.size()));
  out.insert(out.end(), window.begin(), window.end());
  return out;
}

// Needs the four fixed bytes and the key count; a key list that is cut short gives no link at all,
// since a search with part of the key would find other records.
std::optional<LinkDefinition> LinkDefinition::decode(std::span<const uint8_t> data) {
  if (data.size() < 5) return std::nullopt;
  LinkDefinition d;
  d.target_panel = data[0];
  d.start_field = data[1];
  d.index = data[2];
  d.options = data[3];
  const size_t n = data[4];
  if (5 + n > data.size()) return std::nullopt;
  d.key_fields.assign(data.begin() + 5, data.begin() + static_cast<long>(5 + n));
  const size_t at = 5 + n;
  if (at < data.size()) {
    // A window that is cut short is kept as far as it goes. With 9 bytes of data and two key
    // fields the window's size byte is at 7, so a stated size of 4 is cut to 9 - 7 - 1 = 1.
    const size_t w = std::min<size_t>(data[at], data.size() - at - 1);
    d.window.assign(data.begin() + static_cast<long>(at + 1),
                    data.begin() + static_cast<long>(at + 1 + w));
  }
  return d;
}

// An empty panel: the index list at 38 and the field table at 39 are each just their terminating
// 0, and the descriptor area starts with its reserved byte at 40. The three must stay in this
// order, because the editing methods move the later parts when an earlier one grows.
PanelDefinition PanelDefinition::new_panel(int number, uint32_t data_file_name) {
  std::vector<uint8_t> b(kSizeWordBytes + kTemplateBytes, 0);
  PanelDefinition d(std::move(b));
  d.set_u16(kLengthAt, kTemplateBytes);
  d.set_u8(2, 1);
  d.set_u8(kNumberAt, static_cast<uint8_t>(number));
  d.set_u16(kRecordLengthAt, kMinRecordLength);
  d.set_u24(kDataFileNameAt, data_file_name);
  d.set_u8(kTextAttributeAt, 7);
  d.set_u8(kOriginColumnAt, 1);
  d.set_u8(kOriginRowAt, 9);
  d.set_u8(kWidthAt, 77);
  d.set_u8(kHeightAt, 14);
  d.set_u16(kFieldTableAt, 39);
  d.set_u16(kDescriptorAreaAt, 40);
  d.set_u8(kFieldAttributeAt, 14);
  d.set_u8(kHighlightAttributeAt, 15);
  d.set_u8(kFurtherAttributeAt, 112);
  d.set_u16(kIndexListAt, 38);
  return d;
}

// Reads outside the block give 0 and writes outside it are dropped, here and in the four methods
// below, so a short definition can be examined without a check at each access.
uint16_t PanelDefinition::u16(uint32_t at) const {
  return at + 2 <= bytes_.size() ? get_u16(&bytes_[at]) : 0;
}
uint32_t PanelDefinition::u24(uint32_t at) const {
  return at + 3 <= bytes_.size() ? get_u24(&bytes_[at]) : 0;
}
void PanelDefinition::set_u8(uint32_t at, uint8_t v) {
  if (at < bytes_.size()) bytes_[at] = v;
}
void PanelDefinition::set_u16(uint32_t at, uint16_t v) {
  if (at + 2 <= bytes_.size()) put_u16(&bytes_[at], v);
}
void PanelDefinition::set_u24(uint32_t at, uint32_t v) {
  if (at + 3 <= bytes_.size()) put_u24(&bytes_[at], v);
}

// ---- Fields ----------------------------------------------------------------

int PanelDefinition::field_count() const {
  // The table has no stored count. It ends at the first entry whose number byte is 0, at the first
  // entry that would not fit in the block, or at kMaxFields, so no field may have the number 0.
  const uint32_t table = field_table();
  int n = 0;
  while (n < kMaxFields) {
    const uint32_t at = table + static_cast<uint32_t>(n) * FieldEntry::kBytes;
    if (at + FieldEntry::kBytes > bytes_.size() || bytes_[at] == 0) break;
    ++n;
  }
  return n;
}

// Takes the position in the table, from 0, whereas field() takes the field's own number. Positions
// shift when an earlier field is removed; numbers do not.
std::optional<FieldEntry> PanelDefinition::field_at(int index) const {
  if (index < 0 || index >= field_count()) return std::nullopt;
  const uint32_t at = field_table() + static_cast<uint32_t>(index) * FieldEntry::kBytes;
  return FieldEntry::decode(std::span<const uint8_t, FieldEntry::kBytes>(&bytes_[at], FieldEntry::kBytes),
                            index);
}

std::optional<FieldEntry> PanelDefinition::field(int number) const {
  if (number <= 0) return std::nullopt;
  const int n = field_count();
  const uint32_t table = field_table();
  for (int i = 0; i < n; ++i) {
    // The first byte of an entry is its field number, so entries are compared without being
    // decoded. Should a number appear twice, the earlier entry is found.
    if (bytes_[table + static_cast<uint32_t>(i) * FieldEntry::kBytes] == number) {
      return entry_in_table(bytes_, table, i);
    }
  }
  return std::nullopt;
}

std::vector<FieldEntry> PanelDefinition::fields() const {
  std::vector<FieldEntry> out;
  const int n = field_count();
  out.reserve(static_cast<size_t>(n));
  const uint32_t table = field_table();
  for (int i = 0; i < n; ++i) {
    out.push_back(entry_in_table(bytes_, table, i));
  }
  return out;
}

// The count and the table's place are taken before the first call, so `action` must not add or
// remove fields or indexes of this definition. Each entry it receives is a copy.
void PanelDefinition::for_each_field(const std::function<void(const FieldEntry&)>& action) const {
  // Decoded in one pass: field_at counts the fields on every call.
  const int n = field_count();
  const uint32_t table = field_table();
  for (int i = 0; i < n; ++i) {
    action(entry_in_table(bytes_, table, i));
  }
}

// Writes to the slot given by entry.index, not by the field number: the entry must come from this
// definition and no field before it may have been removed since.
void PanelDefinition::put_field(const FieldEntry& entry) {
  const uint32_t at = field_table() + static_cast<uint32_t>(entry.index) * FieldEntry::kBytes;
  if (at + FieldEntry::kBytes > bytes_.size()) return;
  entry.encode(std::span<uint8_t, FieldEntry::kBytes>(&bytes_[at], FieldEntry::kBytes));
}

// ---- Descriptors -------------------------------------------------------------

uint32_t PanelDefinition::descriptor_at(const FieldEntry& entry) const {
  // Descriptor offsets count from the start of the descriptor area, so they stay right when the
  // index list or the field table grows and the area moves as a whole.
  const uint32_t at = descriptor_area() + entry.descriptor_offset;
  // 0 means no descriptor, which is unambiguous because the header lies there. The length byte
  // covers the fixed part and the properties, and is checked here so that callers may read up to
  // it without further tests.
  if (at + FieldDescriptor::kFixedBytes > bytes_.size()) return 0;
  const uint32_t length = bytes_[at];
  if (length < FieldDescriptor::kFixedBytes || at + length > bytes_.size()) return 0;
  return at;
}

std::optional<FieldDescriptor> PanelDefinition::descriptor(const FieldEntry& entry) const {
  const uint32_t at = descriptor_at(entry);
  if (at == 0) return std::nullopt;
  FieldDescriptor d;
  d.length = bytes_[at];
  d.col = bytes_[at + 1];
  d.row = bytes_[at + 2];
  d.text = get_u24(&bytes_[at + 3]);
  d.flags = bytes_[at + 6];
  d.previous = bytes_[at + 7];
  d.next = bytes_[at + 8];
  d.above = bytes_[at + 9];
  d.below = bytes_[at + 10];
  return d;
}

// Changes the fixed part only. The length byte is left as it is, whatever d.length says, because
// it must match the properties actually present; set_property and remove_property keep it up to
// date.
void PanelDefinition::put_descriptor(const FieldEntry& entry, const FieldDescriptor& d) {
  const uint32_t at = descriptor_at(entry);
  if (at == 0) return;
  bytes_[at + 1] = static_cast<uint8_t>(d.col);
  bytes_[at + 2] = static_cast<uint8_t>(d.row);
  put_u24(&bytes_[at + 3], d.text);
  bytes_[at + 6] = d.flags;
  bytes_[at + 7] = d.previous;
  bytes_[at + 8] = d.next;
  bytes_[at + 9] = d.above;
  bytes_[at + 10] = d.below;
}

// Walks the properties, each a tag byte, a size byte and the data, up to tag 0 or the descriptor's
// end. A property with 3 data bytes takes 5, so the next tag is 5 further on. The result is the
// place of the tag, or 0 when the tag is absent or its data would run past the descriptor.
uint32_t PanelDefinition::property_at(const FieldEntry& entry, uint8_t tag) const {
  const uint32_t start = descriptor_at(entry);
  if (start == 0) return 0;
  const uint32_t end = start + bytes_[start];
  uint32_t at = start + FieldDescriptor::kFixedBytes;
  while (at + 2 <= end && bytes_[at] != 0) {
    if (bytes_[at] == tag) return at + 2 + bytes_[at + 1] <= end ? at : 0;
    at += 2 + bytes_[at + 1];
  }
  return 0;
}

// The span points into the definition's own bytes, so it is valid only until the next edit that
// inserts or erases bytes. An empty property gives an empty span, which differs from nullopt, the
// answer for a missing one.
std::optional<std::span<const uint8_t>> PanelDefinition::property(const FieldEntry& entry,
                                                                  uint8_t tag) const {
  const uint32_t at = property_at(entry, tag);
  if (at == 0) return std::nullopt;
  // data(), not operator[]: an empty property may end the definition.
  return std::span<const uint8_t>(bytes_.data() + at + 2, bytes_[at + 1]);
}

// Copies the data, unlike property(), so the list stays usable while the definition is edited. The
// walk stops at the first property that does not fit in the descriptor.
std::vector<std::pair<uint8_t, std::vector<uint8_t>>> PanelDefinition::properties(
    const FieldEntry& entry) const {
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> out;
  const uint32_t start = descriptor_at(entry);
  if (start == 0) return out;
  const uint32_t end = start + bytes_[start];
  uint32_t at = start + FieldDescriptor::kFixedBytes;
  while (at + 2 <= end && bytes_[at] != 0 && at + 2 + bytes_[at + 1] <= end) {
    out.emplace_back(bytes_[at], std::vector<uint8_t>(bytes_.begin() + at + 2,
                                                      bytes_.begin() + at + 2 + bytes_[at + 1]));
    at += 2 + bytes_[at + 1];
  }
  return out;
}

std::string PanelDefinition::picture(const FieldEntry& entry) const {
  auto p = property(entry, kPictureProperty);
  if (!p || p->empty()) return {};
  // The property's first byte is the text's length; it is limited to the bytes that follow, so a
  // wrong length cannot read into the next property.
  const size_t n = std::min<size_t>((*p)[0], p->size() - 1);
  return std::string(p->begin() + 1, p->begin() + 1 + static_cast<long>(n));
}

std::optional<LinkDefinition> PanelDefinition::link(const FieldEntry& entry) const {
  auto p = property(entry, kLinkProperty);
  if (!p) return std::nullopt;
  return LinkDefinition::decode(*p);
}

// Moves everything from `at` on towards the end and renews the size word, but no offset. A caller
// inserting before the field table, the descriptor area or another descriptor has to add the
// inserted size to the offsets concerned.
void PanelDefinition::insert_bytes(uint32_t at, std::span<const uint8_t> data) {
  at = std::min<uint32_t>(at, static_cast<uint32_t>(bytes_.size()));
  bytes_.insert(bytes_.begin() + at, data.begin(), data.end());
  set_u16(kLengthAt, static_cast<uint16_t>(bytes_.size() - kSizeWordBytes));
}

// The counterpart of insert_bytes, with the same duty for the caller to correct offsets. A count
// reaching past the end is cut to what is there.
void PanelDefinition::erase_bytes(uint32_t at, uint32_t count) {
  if (at >= bytes_.size()) return;
  count = std::min<uint32_t>(count, static_cast<uint32_t>(bytes_.size()) - at);
  bytes_.erase(bytes_.begin() + at, bytes_.begin() + at + count);
  set_u16(kLengthAt, static_cast<uint16_t>(bytes_.size() - kSizeWordBytes));
}

// Adds the property or replaces its data, and returns false with nothing changed when the field or
// its descriptor is missing or a size limit would be passed. Empty data is allowed and stores a
// property of size 0.
bool PanelDefinition::set_property(int field_number, uint8_t tag, std::span<const uint8_t> data) {
  constexpr size_t kMaxBytes = 255;
  std::optional<FieldEntry> entry = field(field_number);
  if (!entry || data.size() > kMaxBytes) return false;
  const uint32_t start = descriptor_at(*entry);
  if (start == 0) return false;
  const uint32_t old = property_at(*entry, tag);
  const size_t old_size = old != 0 ? 2u + bytes_[old + 1] : 0;
  // The descriptor's length must still fit its one byte. A descriptor of 20 bytes whose property
  // grows from 3 to 10 data bytes becomes 20 - 5 + 12 = 27. The next test does the same sum for
  // the whole block.
  if (bytes_[start] - old_size + 2 + data.size() > kMaxBytes) return false;
  if (bytes_.size() - old_size + 2 + data.size() > kMaxBlockBytes) return false;
  // The new data is copied before the block changes, so `data` may be a span that property()
  // returned.
  std::vector<uint8_t> item = {tag, static_cast<uint8_t>(data.size())};
  item.insert(item.end(), data.begin(), data.end());
  int delta;
  if (old != 0) {
    // Erased and inserted at the same place, so the properties keep their order.
    erase_bytes(old, old_size);
    insert_bytes(old, item);
    delta = static_cast<int>(item.size()) - static_cast<int>(old_size);
  } else {
    // Before the terminating tag 0 (or at the end of the descriptor).
    uint32_t at = start + FieldDescriptor::kFixedBytes;
    const uint32_t end = start + bytes_[start];
    while (at + 2 <= end && bytes_[at] != 0) at += 2 + bytes_[at + 1];
    // A last property with too large a size byte can carry the walk past the descriptor; without
    // this limit the new item would land in the one behind it.
    at = std::min(at, end);
    insert_bytes(at, item);
    delta = static_cast<int>(item.size());
  }
  // `start` still holds, since the edit lay behind it. The length byte has to follow the change,
  // or the later walks would stop too early or run into the next descriptor.
  bytes_[start] = static_cast<uint8_t>(bytes_[start] + delta);
  move_descriptors_after(start, delta);
  return true;
}

// Corrects the fields whose descriptors lie behind the one at `start`, after it has changed size
// by `delta`. Descriptors need not lie in table order, so each field is compared by place. The
// table lies before the descriptors and has not moved, and its offsets are still the old ones,
// which is what the comparison needs.
void PanelDefinition::move_descriptors_after(uint32_t start, int delta) {
  for (FieldEntry& e : fields()) {
    if (descriptor_area() + e.descriptor_offset > start) {
      e.descriptor_offset = static_cast<uint16_t>(e.descriptor_offset + delta);
      put_field(e);
    }
  }
}

// Does nothing when the field or the property is missing. The size is read before the bytes are
// erased, as it is needed afterwards for the length byte and the offsets.
void PanelDefinition::remove_property(int field_number, uint8_t tag) {
  std::optional<FieldEntry> entry = field(field_number);
  if (!entry) return;
  const uint32_t start = descriptor_at(*entry);
  const uint32_t at = property_at(*entry, tag);
  if (start == 0 || at == 0) return;
  const int size = 2 + bytes_[at + 1];
  erase_bytes(at, static_cast<uint32_t>(size));
  bytes_[start] = static_cast<uint8_t>(bytes_[start] - size);
  move_descriptors_after(start, -size);
}

// Appends a field and returns its entry with the index and descriptor offset filled in. The number
// must not be 0, which would end the table. The record offset is not assigned here; lay_out_record
// does that.
FieldEntry PanelDefinition::add_field(FieldEntry entry, int col, int row) {
  // The descriptor goes to the end of the block: its fixed part and the
  // terminating tag.
  std::vector<uint8_t> d(FieldDescriptor::kFixedBytes + 1, 0);
  d[0] = static_cast<uint8_t>(d.size());
  d[1] = static_cast<uint8_t>(col);
  d[2] = static_cast<uint8_t>(row);
  // Until link_navigation runs, the field is its own neighbour in all four directions.
  d[7] = d[8] = d[9] = d[10] = entry.number;
  uint32_t area = descriptor_area();
  if (area >= bytes_.size()) {  // the area's reserved byte is missing
    bytes_.resize(area + 1, 0);
  }
  // Where the descriptor will lie once the table entry has been inserted before it. The area moves
  // by the same amount, so the stored offset is simply the old block size less the old area start:
  // 41 - 40 = 1 for a block of 41 bytes with its area at 40.
  const uint32_t descriptor = static_cast<uint32_t>(bytes_.size()) + FieldEntry::kBytes;
  // The table entry goes before the table's terminating 0.
  const int count = field_count();
  const uint32_t at = field_table() + static_cast<uint32_t>(count) * FieldEntry::kBytes;
  entry.index = count;
  entry.descriptor_offset = static_cast<uint16_t>(descriptor - (area + FieldEntry::kBytes));
  std::array<uint8_t, FieldEntry::kBytes> encoded{};
  entry.encode(encoded);
  insert_bytes(at, encoded);
  // Only the area's start changes; the existing descriptors moved with it and keep their offsets.
  set_u16(kDescriptorAreaAt, static_cast<uint16_t>(area + FieldEntry::kBytes));
  insert_bytes(static_cast<uint32_t>(bytes_.size()), d);
  return entry;
}

// Removes the descriptor first, while the area's start and the entry's place are still valid, and
// then the table entry. Later fields move up one index, so entries decoded earlier must not be
// written back. Indexes naming the field are left alone, as are the record offsets and the
// neighbours in other descriptors.
void PanelDefinition::remove_field(int number) {
  std::optional<FieldEntry> entry = field(number);
  if (!entry) return;
  if (const uint32_t start = descriptor_at(*entry); start != 0) {
    const uint32_t size = bytes_[start];
    erase_bytes(start, size);
    move_descriptors_after(start, -static_cast<int>(size));
  }
  const uint32_t at = field_table() + static_cast<uint32_t>(entry->index) * FieldEntry::kBytes;
  erase_bytes(at, FieldEntry::kBytes);
  set_u16(kDescriptorAreaAt, static_cast<uint16_t>(descriptor_area() - FieldEntry::kBytes));
}

// ---- Indexes -------------------------------------------------------------------

std::vector<PanelIndex> PanelDefinition::indexes() const {
  // Items follow each other as a length byte and that many bytes, ended by a length of 0. An item
  // that cannot be decoded is skipped by its length; one that runs past the block ends the list.
  std::vector<PanelIndex> out;
  uint32_t at = index_list();
  while (at < bytes_.size() && bytes_[at] != 0 && out.size() < 255) {
    const uint32_t length = bytes_[at];
    if (at + 1 + length > bytes_.size()) break;
    if (auto d = PanelIndex::decode(std::span<const uint8_t>(&bytes_[at + 1], length))) {
      out.push_back(*d);
    }
    at += 1 + length;
  }
  return out;
}

// The stretch from the index list up to the field table, its terminating 0 included, and empty if
// the list lies outside the block.
std::span<const uint8_t> PanelDefinition::index_list_bytes() const {
  const uint32_t at = index_list();
  if (at >= bytes_.size()) return {};
  const uint32_t end = std::min<uint32_t>(field_table(), static_cast<uint32_t>(bytes_.size()));
  return std::span<const uint8_t>(bytes_).subspan(at, end > at ? end - at : 0);
}

// Lets the list be changed in place, where its size cannot change; put_index and remove_index are
// for changes that alter it.
std::span<uint8_t> PanelDefinition::index_list_bytes() {
  const std::span<const uint8_t> c = std::as_const(*this).index_list_bytes();
  return std::span<uint8_t>(bytes_.data() + (c.data() - bytes_.data()), c.size());
}

// Number 0 asks for the first index in the list, which put_index keeps sorted by number. The
// result is a copy, so a changed root has to be given back through put_index.
std::optional<PanelIndex> PanelDefinition::index(int number) const {
  std::vector<PanelIndex> all = indexes();
  if (all.empty()) return std::nullopt;
  if (number == 0) return all.front();
  for (const PanelIndex& d : all) {
    if (d.number == number) return d;
  }
  return std::nullopt;
}

// Replaces the index with the same number or adds a new one. The list is rebuilt from the decoded
// indexes, so an item that indexes() skipped is not carried over.
void PanelDefinition::put_index(const PanelIndex& index) {
  std::vector<PanelIndex> all = indexes();
  bool replaced = false;
  for (PanelIndex& d : all) {
    if (d.number == index.number) {
      d = index;
      replaced = true;
    }
  }
  if (!replaced) all.push_back(index);
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
  // Rewrite the whole list; the field table and the descriptor area move.
  uint32_t at = index_list();
  uint32_t old_end = at;
  while (old_end < bytes_.size() && bytes_[old_end] != 0) old_end += 1 + bytes_[old_end];
  // The terminating 0 counts as part of the old list, since the new list brings its own.
  old_end = std::min<uint32_t>(old_end + 1, static_cast<uint32_t>(bytes_.size()));
  std::vector<uint8_t> list;
  for (const PanelIndex& d : all) {
    std::vector<uint8_t> item = d.encode();
    list.push_back(static_cast<uint8_t>(item.size()));
    list.insert(list.end(), item.begin(), item.end());
  }
  list.push_back(0);
  // A first index of 9 bytes turns a list of 1 byte into 1 + 9 + 1 = 11, so the delta is 10 and a
  // new panel's field table moves from 39 to 49 and its area from 40 to 50.
  const int delta = static_cast<int>(list.size()) - static_cast<int>(old_end - at);
  erase_bytes(at, old_end - at);
  insert_bytes(at, list);
  set_u16(kFieldTableAt, static_cast<uint16_t>(field_table() + delta));
  set_u16(kDescriptorAreaAt, static_cast<uint16_t>(descriptor_area() + delta));
}

void PanelDefinition::remove_index(int number) {
  uint32_t at = index_list();
  while (at < bytes_.size() && bytes_[at] != 0) {
    const uint32_t length = bytes_[at];
    // The item's first byte after its length is the index number, so the item is recognised
    // without decoding. Its length byte goes too, hence the 1 + length taken off both offsets.
    if (at + 1 + length <= bytes_.size() && length > 0 && bytes_[at + 1] == number) {
      erase_bytes(at, 1 + length);
      set_u16(kFieldTableAt, static_cast<uint16_t>(field_table() - 1 - length));
      set_u16(kDescriptorAreaAt, static_cast<uint16_t>(descriptor_area() - 1 - length));
      return;
    }
    at += 1 + length;
  }
}

// The lowest unused number from 1 to 199, or 0 when they are all taken. Callers must test for 0,
// because index() takes it to mean the first index.
int PanelDefinition::free_index_number() const {
  std::vector<PanelIndex> all = indexes();
  for (int n = 1; n <= 199; ++n) {
    if (std::none_of(all.begin(), all.end(), [n](const auto& d) { return d.number == n; })) return n;
  }
  return 0;
}

// ---- Layout ----------------------------------------------------------------------

void PanelDefinition::lay_out_record() {
  // Stored fields are packed without gaps in table order, whatever their place on the screen:
  // sizes 10, 4 and 20 get offsets 0, 10 and 14 and need 34 bytes. Records already written in
  // another layout are not touched here.
  int offset = 0;
  for (FieldEntry& e : fields()) {
    if (!e.is_stored()) continue;
    e.record_offset = static_cast<uint16_t>(offset);
    put_field(e);
    offset += e.size();
  }
  set_u16(kRecordLengthAt, static_cast<uint16_t>(std::max(offset, kMinRecordLength)));
}

// Works out for every field which field comes next, previous, above and below, from the rows and
// columns in the descriptors. It has to run again after fields are moved, hidden, added or
// removed.
void PanelDefinition::link_navigation() {
  struct Place {
    FieldEntry entry;
    int row, col;
  };
  std::vector<Place> visible;
  std::vector<FieldEntry> all = fields();
  for (const FieldEntry& e : all) {
    auto d = descriptor(e);
    if (!d || e.is_hidden()) continue;
    visible.push_back({e, d->row, d->col});
  }
  std::stable_sort(visible.begin(), visible.end(), [](const Place& a, const Place& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  });
  // The field that hidden fields lead to. With no visible field it is the first in the table, and
  // with no fields at all it is 0.
  const uint8_t first = visible.empty() ? (all.empty() ? 0 : all.front().number)
                                        : visible.front().entry.number;
  std::map<int, FieldDescriptor> links;
  for (const FieldEntry& e : all) {
    if (auto d = descriptor(e)) {
      // The starting value for every field, hidden ones included; it is also final when only one
      // field is visible, which then leads to itself.
      d->previous = d->next = d->above = d->below = first;
      links[e.number] = *d;
    }
  }
  const int n = static_cast<int>(visible.size());
  if (n >= 2) {
    for (int i = 0; i < n; ++i) {
      FieldDescriptor& d = links[visible[i].entry.number];
      // The order is a ring: the last field leads to the first and back. Adding n keeps the
      // remainder from going negative when i is 0.
      d.next = visible[(i + 1) % n].entry.number;
      d.previous = visible[(i + n - 1) % n].entry.number;
      // Above: back to the previous row, then the nearest column not right
      // of this field; below: on to the next row, the nearest not left.
      auto pick = [&](int step) -> uint8_t {
        int j = (i + step + n) % n;
        while (j != i && visible[j].row == visible[i].row) j = (j + step + n) % n;
        // Back at the start, so all visible fields share one row and there is nowhere to go up or
        // down.
        if (j == i) return visible[i].entry.number;
        const int row = visible[j].row;
        int best = -1;
        // With fields at row 1, columns 5 and 30, and one at row 2, column 20, going up from the
        // last picks column 5, the only one not right of 20, and going down from it wraps to row 1
        // and picks column 30.
        for (int k = 0; k < n; ++k) {
          if (visible[k].row != row) continue;
          const bool fits = step < 0 ? visible[k].col <= visible[i].col
                                     : visible[k].col >= visible[i].col;
          if (!fits) continue;
          if (best < 0 || std::abs(visible[k].col - visible[i].col) <
                              std::abs(visible[best].col - visible[i].col)) {
            best = k;
          }
        }
        // When no field of the row fits, the one where the walk entered the row is taken: its last
        // going up, its first going down.
        return best < 0 ? visible[j].entry.number : visible[best].entry.number;
      };
      d.above = pick(-1);
      d.below = pick(+1);
    }
  }
  for (const FieldEntry& e : all) {
    if (links.count(e.number)) put_descriptor(e, links[e.number]);
  }
}

// ---- Checks ----------------------------------------------------------------------

std::vector<std::string> PanelDefinition::problems() const {
  // Gathers a message for each contradiction found and changes nothing; an empty list means these
  // checks found none. It returns early where the later checks would have no sound offsets to work
  // from.
  std::vector<std::string> out;
  if (bytes_.size() < kHeaderBytes) {
    out.push_back("the definition is shorter than its header");
    return out;
  }
  if (u16(kLengthAt) != bytes_.size() - kSizeWordBytes) {
    out.push_back("size word " + std::to_string(u16(kLengthAt)) +
                  " but the object holds " +
                  std::to_string(bytes_.size() - kSizeWordBytes) + " bytes");
  }
  if (!(index_list() < field_table() && field_table() < descriptor_area() &&
        descriptor_area() <= bytes_.size())) {
    out.push_back("the index list, field table and descriptor area are out of order");
    return out;
  }
  const int count = field_count();
  // Equality is a problem too, because the table's terminating 0 needs a byte of its own before
  // the area.
  if (field_table() + static_cast<uint32_t>(count) * FieldEntry::kBytes >= descriptor_area()) {
    out.push_back("the field table runs into the descriptor area");
  }
  int offset = 0;
  std::map<int, int> numbers;
  for (const FieldEntry& e : fields()) {
    const std::string name = "field " + std::to_string(e.number);
    if (numbers[e.number]++) out.push_back(name + " appears twice");
    auto d = descriptor(e);
    if (!d) {
      out.push_back(name + ": descriptor offset " + std::to_string(e.descriptor_offset) +
                    " names no descriptor");
    } else {
      // The property list must end inside the descriptor.
      uint32_t at = descriptor_area() + e.descriptor_offset + FieldDescriptor::kFixedBytes;
      const uint32_t end = descriptor_area() + e.descriptor_offset + static_cast<uint32_t>(d->length);
      while (at + 2 <= end && bytes_[at] != 0) at += 2 + bytes_[at + 1];
      // The walk must stop exactly on the descriptor's last byte, and that byte must be the
      // terminating 0. The place is tested first, so the byte is read only when it lies inside the
      // descriptor.
      if (at + 1 != end || bytes_[at] != 0) {
        out.push_back(name + ": descriptor length " + std::to_string(d->length) +
                      " does not end its properties");
      }
    }
    if (e.is_stored()) {
      if (e.record_offset != offset) {
        out.push_back(name + ": record offset " + std::to_string(e.record_offset) + ", expected " +
                      std::to_string(offset));
      }
      // Summed from the sizes, not from the stored offsets, so one wrong offset is reported once
      // and does not make the following fields look wrong.
      offset += e.size();
    }
  }
  if (record_length() != std::max(offset, kMinRecordLength)) {
    out.push_back("record length " + std::to_string(record_length()) + ", the fields need " +
                  std::to_string(std::max(offset, kMinRecordLength)));
  }
  for (const PanelIndex& d : indexes()) {
    for (uint8_t f : d.key_fields) {
      // A key field of 0 is passed over, as no field can have that number.
      if (f != 0 && !field(f)) {
        out.push_back("index " + std::to_string(d.number) + " names field " + std::to_string(f) +
                      ", which does not exist");
      }
    }
  }
  return out;
}

}  // namespace zq
