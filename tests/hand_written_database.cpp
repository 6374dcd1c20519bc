#include "tests/hand_written_database.h"

namespace zq::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian numbers at a byte offset, growing the file as needed.
void put(Bytes& b, size_t at, uint32_t value, int width) {
  if (b.size() < at + width) b.resize(at + width, 0);
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
void put_bytes(Bytes& b, size_t at, const Bytes& data) {
  if (b.size() < at + data.size()) b.resize(at + data.size(), 0);
  for (size_t i = 0; i < data.size(); ++i) b[at + i] = data[i];
}
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes padded(const std::string& s, size_t width) {
  Bytes b = text(s);
  b.resize(width, ' ');
  return b;
}
void pad_to_blocks(Bytes& b) { b.resize((b.size() + 511) / 512 * 512, 0); }

// A used block of the object store at subblock `u`: the length of the
// block before it, the object size, then the data.
void used_block(Bytes& file, uint32_t u, uint32_t previous_length, const Bytes& data) {
  put(file, 32 * u, previous_length, 2);
  put(file, 32 * u + 2, static_cast<uint32_t>(data.size()), 2);
  put_bytes(file, 32 * u + 4, data);
}

// Bytes 16..31: record length at 26, count at 28.
void control_record(Bytes& file, uint32_t record_length, uint32_t count) {
  put(file, 26, record_length, 2);
  put(file, 28, count, 3);
}

// A field descriptor: position, navigation links, the picture (property
// 5) and the terminating tag.
Bytes descriptor(int col, int row, int previous, int next, int above, int below,
                 const std::string& picture) {
  Bytes d = {0,
             static_cast<uint8_t>(col),
             static_cast<uint8_t>(row),
             0,
             0,
             0,
             0,
             static_cast<uint8_t>(previous),
             static_cast<uint8_t>(next),
             static_cast<uint8_t>(above),
             static_cast<uint8_t>(below),
             5,
             static_cast<uint8_t>(picture.size() + 1),
             static_cast<uint8_t>(picture.size())};
  const Bytes p = text(picture);
  d.insert(d.end(), p.begin(), p.end());
  d.push_back(0);
  d[0] = static_cast<uint8_t>(d.size());
  return d;
}

constexpr uint32_t kNameObject = 27;
constexpr uint32_t kScreenText = 28;
constexpr uint32_t kIndexRoot = 1;

}  // namespace

Bytes HandWrittenDatabase::panel_definition() {
  Bytes d(kDefinitionBytes, 0);
  put(d, 0, kDefinitionBytes - 2, 2);  // the object's size word
  d[2] = 1;
  d[3] = 1;  // panel number
  put(d, 4, 16, 2);
  put(d, 6, kNameObject, 3);
  d[9] = 7;
  d[10] = 1;
  d[11] = 2;
  d[12] = 60;
  d[13] = 8;
  put(d, 14, kFieldTableAt, 2);
  put(d, 16, kDescriptorAreaAt, 2);
  put(d, 18, kScreenText, 3);
  d[21] = 0x40;
  d[22] = 14;
  d[23] = 15;
  d[24] = 112;
  put(d, 36, kIndexListAt, 2);
  // Index 1, maintained, root block 1, key field 1, no condition fields;
  // then the list's end.
  put_bytes(d, kIndexListAt, {8, 1, 0x01, kIndexRoot, 0, 0, 1, 1, 0, 0});
  // Field table: number, kind and class, flags, byte 3, record offset,
  // descriptor offset; then the table's end.
  put_bytes(d, kFieldTableAt, {1, 0x00, 0x00, 10, 0,  0, 0,  0,  // text of 10
                               2, 0x0C, 0x00, 2,  10, 0, 18, 0,  // 4 bytes, 2 decimals
                               3, 0x04, 0x20, 0,  14, 0, 42, 0,  // date
                               0});
  Bytes area = descriptor(8, 0, 3, 2, 3, 2, "A10");
  for (const Bytes& more : {descriptor(8, 1, 1, 3, 1, 3, "G-ZZZ9.99"),
                            descriptor(8, 2, 2, 1, 2, 1, "DMDYZ9/99/99")}) {
    area.insert(area.end(), more.begin(), more.end());
  }
  put_bytes(d, kDescriptorAreaAt, area);
  return d;
}

Bytes HandWrittenDatabase::records() {
  struct Row {
    const char* name;
    uint32_t cents;
    uint32_t day;  // days since 1 March 1900
  };
  const Row rows[] = {
      {"Carol", 1250, 6952}, {"Alice", 300, 7855}, {"Bob", 10025, 8856}};
  Bytes out;
  for (const Row& r : rows) {
    const size_t at = out.size();
    put_bytes(out, at, padded(r.name, 10));
    put(out, at + 10, r.cents, 4);
    put(out, at + 14, r.day, 2);
  }
  return out;
}

std::map<std::string, Bytes> HandWrittenDatabase::files() {
  std::map<std::string, Bytes> out;

  Bytes& str = out["DB.STR"];
  put_bytes(str, 0, {0xFF, 'K', 'Z', 'T', 0, 0, 0, 0, 10, 1, 1, 3, 0, 0, 0, 0});
  control_record(str, 32, 34);
  // Subblocks 1 and 2: every free chain empty.
  Bytes root_table(57, 0);
  used_block(str, 3, 0, root_table);
  put(str, 98 + 3 * 3, 7, 3);  // root 3: the national tables
  put(str, 98 + 3 * 4, 5, 3);  // root 4: the panel list
  Bytes panel_list(57, 0);
  put(panel_list, 0, kPanelDefinition, 3);  // element 1
  used_block(str, 5, 2, panel_list);
  Bytes national(28, 0);
  put(national, 0, 8, 3);
  put(national, 3, 17, 3);
  put(national, 15, 26, 3);  // element 6
  used_block(str, 7, 2, national);
  Bytes collating(256), upper(256);
  for (int c = 0; c < 256; ++c) {
    collating[c] = static_cast<uint8_t>(c);
    upper[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  used_block(str, 8, 1, collating);
  used_block(str, 17, 9, upper);
  Bytes settings(28, 0);
  put_bytes(settings, 0, {7, 112, 15, 14, 7, '.', ',', 7, 6, 0, 0, 1, 0});
  used_block(str, 26, 9, settings);
  used_block(str, kNameObject, 1, {9, 'F', 'I', 'X', 'E', 'D', '.', 'D', 'A', 'T', 0});
  used_block(str, kScreenText, 1,
             {5,   ' ', 'N', 'a', 'm', 'e', 255, 7,   ' ', 'A', 'm', 'o',
              'u', 'n', 't', 255, 5,   ' ', 'D', 'a', 't', 'e', 0});
  const Bytes definition = panel_definition();
  used_block(str, kPanelDefinition, 1, Bytes(definition.begin() + 2, definition.end()));
  put(str, 32 * 34, 5, 2);  // the sentinel after the 5 subblocks of the panel
  str.resize(32 * 35, 0);
  pad_to_blocks(str);

  Bytes& txx = out["DB.TXX"];
  control_record(txx, 32, 3);  // an empty store: subblocks 1..3 zero
  txx.resize(128, 0);
  pad_to_blocks(txx);

  Bytes& dat = out["FIXED.DAT"];
  control_record(dat, 16, 3);
  dat.resize(32, 0);
  const Bytes r = records();
  dat.insert(dat.end(), r.begin(), r.end());
  pad_to_blocks(dat);

  Bytes& ind = out["DB.IND"];
  control_record(ind, 0, 2);  // blocks 0 and 1; no maintenance, no free list
  ind.resize(512, 0);
  // Block 1, a leaf without neighbours; each key the trimmed text and the
  // 0 byte of its removed blanks, with its record number.
  Bytes leaf = {1, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const auto& [name, record] : {std::pair{"Alice", 2}, {"Bob", 3}, {"Carol", 1}}) {
    const Bytes key = text(name);
    leaf.push_back(static_cast<uint8_t>(key.size() + 1));  // t
    leaf.push_back(0);                                     // p
    leaf.insert(leaf.end(), key.begin(), key.end());
    leaf.push_back(0);
    put(leaf, leaf.size(), static_cast<uint32_t>(record), 3);
  }
  put(leaf, 1, static_cast<uint32_t>(leaf.size()), 2);  // end offset
  leaf.resize(512, 0);
  ind.insert(ind.end(), leaf.begin(), leaf.end());
  return out;
}

}  // namespace zq::testing
