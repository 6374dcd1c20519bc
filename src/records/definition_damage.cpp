/*
 * Judges a panel definition in two passes of different weight. The first stops at the fault that
 * makes the definition unusable and returns it as a sentence, going from header to index list to
 * record length to fields, so that each step reads only through what earlier steps have checked.
 * The second collects lesser faults over the fields, and a field can add more than one line.
 * Neither changes the panel.
 */
#include "records/definition_damage.h"

#include "records/field_value.h"
#include "platform/console.h"
#include "values/picture.h"

namespace zq {
namespace {

std::string field_name(const FieldEntry& e) {
  return "field " + std::to_string(e.number);
}

// The storage classes the designers give each kind of picture.
bool suits(PictureKind kind, const Picture& picture, const FieldEntry& e) {
  const uint8_t c = e.storage_class();
  switch (kind) {
    case PictureKind::kText:
      return c == kTextClass;
    case PictureKind::kMultiLineText:
      return c == kInt24Class;
    case PictureKind::kDateTime:
      // A date fits in the 2-byte integer, while the other pictures of this kind, such as a time,
      // need the 4-byte one.
      return picture.is_date() ? c == kInt16Class : c == kInt32Class;
    case PictureKind::kFixedDigits:
    case PictureKind::kEditedNumber:
      // Either class passes here: the digit count that decides between them when a field is made
      // is not compared.
      return c == kInt32Class || c == kDecimalClass;
  }
  return false;
}

}  // namespace

std::string unusable_part(const PanelDefinition& panel, int number) {
  const size_t size = panel.bytes().size();
  // This comes before the reads below, which take their offsets from inside the header.
  if (size < PanelDefinition::kHeaderBytes)
    return "the definition is shorter than its header";
  if (panel.number() != number) {
    return "the definition says it is panel " + std::to_string(panel.number());
  }
  const uint32_t index_list = panel.u16(PanelDefinition::kIndexListAt);
  const uint32_t table = panel.u16(PanelDefinition::kFieldTableAt);
  const uint32_t area = panel.u16(PanelDefinition::kDescriptorAreaAt);
  // The strict comparisons leave at least one byte for the index list and one for the field table;
  // the descriptor area may be empty, with area equal to size.
  if (!(PanelDefinition::kHeaderBytes <= index_list && index_list < table &&
        table < area && area <= size)) {
    return "the index list, field table and descriptor area are out of order";
  }
  // The index list ends before the field table, each item whole.
  const std::span<const uint8_t> list = panel.index_list_bytes();
  // Each item is a length byte followed by that many bytes, and a length of 0 ends the list. With
  // the bytes 3, x, x, x, 0 the walk goes from 0 to 4 and stops at the zero; without that last
  // byte it would reach the end of the list, which is reported below.
  size_t at = 0;
  for (int item = 1; at < list.size() && list[at] != 0; ++item) {
    const size_t length = list[at];
    // The length is tested first, so that subspan is not asked for bytes past the list.
    if (at + 1 + length > list.size() || !PanelIndex::decode(list.subspan(at + 1, length))) {
      return "index item " + std::to_string(item) + " cannot be read";
    }
    at += 1 + length;
  }
  if (at >= list.size()) return "the index list has no end";
  const int record_length = panel.record_length();
  if (record_length < PanelDefinition::kMinRecordLength) {
    return "record length " + std::to_string(record_length) + " is below " +
           std::to_string(PanelDefinition::kMinRecordLength);
  }
  for (const FieldEntry& e : panel.fields()) {
    const std::optional<FieldDescriptor> d = panel.descriptor(e);
    if (!d) return field_name(e) + " has no descriptor";
    // The descriptor's place counts from the window's origin, so the two are added to get the
    // screen position. Only the field's top left corner is tested here.
    const int col = panel.origin_col() + d->col, row = panel.origin_row() + d->row;
    if (col >= kScreenColumns || row >= kScreenRows) {
      return field_name(e) + " lies off the screen, at column " + std::to_string(col) +
             ", row " + std::to_string(row);
    }
    if (!e.is_stored()) continue;
    const uint8_t c = e.storage_class();
    if (c == 16 || c == 20 || c == 24) {
      return field_name(e) + " has storage class " + std::to_string(c);
    }
    if (e.size() == 0) return field_name(e) + " is a text of width 0";
    // A field may end exactly at the record length: offset 20 and size 8 pass in a record of 28
    // bytes.
    if (e.record_offset + e.size() > record_length) {
      return field_name(e) + " ends at byte " +
             std::to_string(e.record_offset + e.size()) + ", past the record length " +
             std::to_string(record_length);
    }
  }
  return {};
}

std::vector<std::string> picture_and_place_problems(const PanelDefinition& panel,
                                                    const NationalSettings& national) {
  std::vector<std::string> out;
  for (const FieldEntry& e : panel.fields()) {
    const std::string name = field_name(e);
    if (e.kind() == kLinkMarker) continue;
    const std::string text = panel.picture(e);
    if (text.empty()) continue;
    const std::optional<Picture> picture = picture_try_parse(text, national);
    if (!picture) {
      out.push_back(name + ": the picture \"" + text + "\" cannot be used");
      continue;
    }
    // The width is compared only when the class suits, so a field gets at most one of these two
    // lines; its place is still checked afterwards.
    if (!suits(picture->kind, *picture, e)) {
      out.push_back(name + ": the picture \"" + text +
                    "\" does not suit storage class " +
                    std::to_string(e.storage_class()));
    } else if (e.is_stored() && picture->kind == PictureKind::kText &&
               picture->width != e.length) {
      out.push_back(name + ": the picture shows " + std::to_string(picture->width) +
                    " characters, the field holds " + std::to_string(e.length));
    }
    const std::optional<FieldDescriptor> d = panel.descriptor(e);
    if (!d) continue;
    const FieldRectangle r = field_rectangle(panel, e, national);
    // Columns count from 0 within the window, so column 70 with width 10 just fits in a window 80
    // wide.
    if (d->col + r.width > panel.width() || d->row + r.height > panel.height()) {
      out.push_back(
          name + " at column " + std::to_string(d->col) + ", row " +
          std::to_string(d->row) + " (" + std::to_string(r.width) + " by " +
          std::to_string(r.height) + ") does not fit in the panel window of " +
          std::to_string(panel.width()) + " by " + std::to_string(panel.height()));
    }
  }
  return out;
}

}  // namespace zq
