// A panel's definition: the block read from the structure file that
// describes one record type and its screen.
//
// The block is the definition object as the structure file's read buffer
// holds it: offset 0 is the object's own size word, so block offset k is
// file byte 32 * pointer + 2 + k.
//
// Header (offsets from the start of the block, little-endian; 3-byte
// values are object pointers into the structure file, 0 = none):
//
//   offset  width  meaning
//   0       16     the object's size: the bytes of the block after this word
//   3       8      panel number
//   4       16     record length (at least 10)
//   6       24     the data file's name (a counted string and a 0 byte)
//   9       8      attribute of the panel text
//   10, 11  8, 8   panel origin: left column, top row of the window
//   12, 13  8, 8   window width and height
//   14      16     offset of the field table
//   16      16     offset of the descriptor area
//   18      24     the panel's screen text (a content stream)
//   21      8      panel flags
//   22, 23  8, 8   attributes of field areas and of the current field
//   24      8      a further attribute
//   26      24     a cached form of the panel (0: to be rebuilt)
//   29      24     the panel's second formatted text (its description)
//   36      16     offset of the index list
//
// Then, in this order: the index list (items of a length byte and that
// many bytes, ended by a length byte 0), the field table (8-byte entries,
// field_entry.h, ended by a 0 byte) and the descriptor area, which holds
// the fields' descriptors at the offsets their entries give (offset 0
// included). A new panel's area starts with zero bytes of its template, so
// the first descriptor written lies after them:
//
//   byte  meaning
//   0     length of the descriptor, this byte and the property list included
//   1, 2  column and row relative to the panel origin
//   3-5   stored text that belongs to the field (0 = none)
//   6     0x01 auto-advance, 0x02 right-aligned entry
//   7-10  numbers of the previous, next, above and below fields
//   11..  properties: tag, length, data; a tag 0 ends them
//
// Index list item (after its length byte):
//
//   0     index number
//   1     flags: 0x01 maintained, 0x02 to be built, 0x04 only records
//         with a non-empty condition field; 0x08..0x20 used by rebuilding
//   2-4   root block of the index tree (0 = not built)
//   5     n key fields, then their numbers
//   6+n   m condition fields, then their numbers
//
// A definition read from a file may be damaged: every accessor stays
// inside the block and reads what is not there as empty.

#ifndef ZQ_RECORDS_PANEL_DEFINITION_H_
#define ZQ_RECORDS_PANEL_DEFINITION_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "records/field_entry.h"
#include "storage/index_definition.h"

namespace zq {

// Property tags of a field descriptor.
enum PropertyTag : uint8_t {
  kPostingProperty = 1,
  kCalculationProperty = 3,
  kValidationProperty = 4,
  kPictureProperty = 5,
  kTextProperty = 6,
  kLinkProperty = 7,
  kCounterProperty = 8,
  kSearchTextProperty = 9,
  kRectangleProperty = 10,
  kLinkSearchProperty = 11,
  kDescriptionProperty = 12,
  kSmallNumberProperty = 13,
};

struct FieldDescriptor {
  static constexpr int kFixedBytes = 11;
  static constexpr uint8_t kAutoAdvance = 0x01;
  static constexpr uint8_t kRightAligned = 0x02;

  int length = 0;
  int col = 0;
  int row = 0;
  uint32_t text = 0;
  uint8_t flags = 0;
  uint8_t previous = 0;
  uint8_t next = 0;
  uint8_t above = 0;
  uint8_t below = 0;
};

// An index item of the panel, as an editable copy (storage's
// IndexDefinition is the view over the stored list the engine reads).
struct PanelIndex {
  // The flag bits of the index file's view of the same item.
  static constexpr uint8_t kMaintained = IndexDefinition::kHasTree;
  static constexpr uint8_t kToBuild = IndexDefinition::kToFill;
  static constexpr uint8_t kConditional = IndexDefinition::kConditional;

  uint8_t number = 0;
  uint8_t flags = kMaintained;
  uint32_t root = 0;
  std::vector<uint8_t> key_fields;
  std::vector<uint8_t> condition_fields;

  // The item without its length byte.
  std::vector<uint8_t> encode() const;
  static std::optional<PanelIndex> decode(std::span<const uint8_t> item);
  bool operator==(const PanelIndex&) const = default;
};

// Property 7 of linked fields and link markers.
struct LinkDefinition {
  static constexpr uint8_t kStyleMask = 0x07;
  static constexpr uint8_t kOnRequestStyle = 3;  // never checked at commit
  static constexpr uint8_t kNoFollowStyle = 4;
  static constexpr uint8_t kListWindow = 0x10;

  uint8_t target_panel = 0;
  uint8_t start_field = 0;
  uint8_t index = 0;  // 0: the target's first index
  uint8_t options = 0;
  std::vector<uint8_t> key_fields;
  // The list window on the calling panel: flags, column, row, width.
  std::vector<uint8_t> window;

  int style() const { return options & kStyleMask; }
  std::vector<uint8_t> encode() const;
  static std::optional<LinkDefinition> decode(std::span<const uint8_t> data);
  bool operator==(const LinkDefinition&) const = default;
};

class PanelDefinition {
 public:
  // Header offsets.
  static constexpr uint32_t kLengthAt = 0;
  static constexpr uint32_t kNumberAt = 3;
  static constexpr uint32_t kRecordLengthAt = 4;
  static constexpr uint32_t kDataFileNameAt = 6;
  static constexpr uint32_t kTextAttributeAt = 9;
  static constexpr uint32_t kOriginColumnAt = 10;
  static constexpr uint32_t kOriginRowAt = 11;
  static constexpr uint32_t kWidthAt = 12;
  static constexpr uint32_t kHeightAt = 13;
  static constexpr uint32_t kFieldTableAt = 14;
  static constexpr uint32_t kDescriptorAreaAt = 16;
  static constexpr uint32_t kScreenTextAt = 18;
  static constexpr uint32_t kFlagsAt = 21;
  static constexpr uint32_t kFieldAttributeAt = 22;
  static constexpr uint32_t kHighlightAttributeAt = 23;
  static constexpr uint32_t kFurtherAttributeAt = 24;
  static constexpr uint32_t kCachedFormAt = 26;
  static constexpr uint32_t kSecondTextAt = 29;
  static constexpr uint32_t kIndexListAt = 36;
  static constexpr uint32_t kHeaderBytes = 38;
  static constexpr uint32_t kSizeWordBytes = 2;
  // The largest block: an object of the structure file holds 65535 bytes
  // after its size word.
  static constexpr uint32_t kMaxBlockBytes = kSizeWordBytes + 65535;
  // The object size of a new panel's definition.
  static constexpr uint32_t kTemplateBytes = 41;

  // Panel flags.
  static constexpr uint8_t kStoreOnLastField = 0x01;
  static constexpr uint8_t kTypingStartsNew = 0x02;
  static constexpr uint8_t kIndexesChanged = 0x04;
  static constexpr uint8_t kIndexKeyLine = 0x08;
  static constexpr uint8_t kHasPosting = 0x20;
  static constexpr uint8_t kLaidOut = 0x40;
  static constexpr uint8_t kTypingChoice = 0x80;

  static constexpr int kMinRecordLength = 10;
  static constexpr int kMaxFields = 255;

  PanelDefinition() = default;
  explicit PanelDefinition(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  // The definition of a new panel: the 41-byte template.
  static PanelDefinition new_panel(int number, uint32_t data_file_name);

  std::span<const uint8_t> bytes() const { return bytes_; }
  const std::vector<uint8_t>& data() const { return bytes_; }

  // Header.
  uint8_t u8(uint32_t at) const { return at < bytes_.size() ? bytes_[at] : 0; }
  uint16_t u16(uint32_t at) const;
  uint32_t u24(uint32_t at) const;
  void set_u8(uint32_t at, uint8_t v);
  void set_u16(uint32_t at, uint16_t v);
  void set_u24(uint32_t at, uint32_t v);

  int number() const { return u8(kNumberAt); }
  int record_length() const { return u16(kRecordLengthAt); }
  uint32_t data_file_name() const { return u24(kDataFileNameAt); }
  uint32_t screen_text() const { return u24(kScreenTextAt); }
  uint8_t flags() const { return u8(kFlagsAt); }
  void set_flags(uint8_t f) { set_u8(kFlagsAt, f); }
  int origin_col() const { return u8(kOriginColumnAt); }
  int origin_row() const { return u8(kOriginRowAt); }
  int width() const { return u8(kWidthAt); }
  int height() const { return u8(kHeightAt); }

  // Fields.
  int field_count() const;
  std::optional<FieldEntry> field_at(int index) const;
  std::optional<FieldEntry> field(int number) const;
  std::vector<FieldEntry> fields() const;
  void for_each_field(const std::function<void(const FieldEntry&)>& action) const;
  // Writes the entry back into its place in the table.
  void put_field(const FieldEntry& entry);

  // Descriptors and properties.
  std::optional<FieldDescriptor> descriptor(const FieldEntry& entry) const;
  void put_descriptor(const FieldEntry& entry, const FieldDescriptor& d);
  std::optional<std::span<const uint8_t>> property(const FieldEntry& entry, uint8_t tag) const;
  // Adds or replaces a property; every later descriptor moves with it.
  // False, and nothing changed, when the field has no descriptor or the
  // property would not fit: an item and a whole descriptor hold at most
  // 255 bytes (their lengths are single bytes), the block kMaxBlockBytes.
  bool set_property(int field_number, uint8_t tag, std::span<const uint8_t> data);
  void remove_property(int field_number, uint8_t tag);
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> properties(const FieldEntry& e) const;
  std::string picture(const FieldEntry& entry) const;
  std::optional<LinkDefinition> link(const FieldEntry& entry) const;

  // Adds a field with a descriptor of the fixed part (col, row, no
  // properties); returns its entry. REQUIRES: no field with that number.
  FieldEntry add_field(FieldEntry entry, int col, int row);
  void remove_field(int number);

  // Indexes.
  std::vector<PanelIndex> indexes() const;
  // The stored index list (up to its end byte), as the index engine's
  // views read it.
  std::span<uint8_t> index_list_bytes();
  std::span<const uint8_t> index_list_bytes() const;
  // The index with that number; 0 names the first one.
  std::optional<PanelIndex> index(int number) const;
  void put_index(const PanelIndex& index);
  void remove_index(int number);
  // The lowest number from 1 that no index has yet, 0 above 199.
  int free_index_number() const;

  // Record layout: the record offsets of the stored fields in table order
  // and the record length (at least 10).
  void lay_out_record();
  // Navigation links of the visible fields, from their positions.
  void link_navigation();

  bool fits_object() const { return bytes_.size() <= kMaxBlockBytes; }

  // What is wrong with the block, empty when nothing is.
  std::vector<std::string> problems() const;

 private:
  uint32_t field_table() const { return u16(kFieldTableAt); }
  uint32_t descriptor_area() const { return u16(kDescriptorAreaAt); }
  uint32_t index_list() const { return u16(kIndexListAt); }
  // Inserts or removes bytes at `at`, keeping the block length right.
  void insert_bytes(uint32_t at, std::span<const uint8_t> bytes);
  void erase_bytes(uint32_t at, uint32_t count);
  // Moves the descriptor offsets of the fields whose descriptors lie after
  // block offset `start`.
  void move_descriptors_after(uint32_t start, int delta);
  // Block offset of the field's descriptor, 0 when it has none (offset 0
  // is the size word, never a descriptor).
  uint32_t descriptor_at(const FieldEntry& entry) const;
  // Block offset of the property's tag byte, 0 when absent.
  uint32_t property_at(const FieldEntry& entry, uint8_t tag) const;

  std::vector<uint8_t> bytes_;
};

}  // namespace zq

#endif  // ZQ_RECORDS_PANEL_DEFINITION_H_
