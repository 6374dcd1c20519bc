/*
 * Serves texts, screens and tables out of the system file's object store. load_directory() must
 * succeed first: it checks the file and keeps the pointers of the ten text blocks, and until then
 * the text and screen methods return nothing. Every lookup goes from a root array element to an
 * object and copies its data. Only load_directory() catches ErrorAbort; from the other methods it
 * reaches the caller.
 */
#include "console/system_file.h"

#include <algorithm>

#include "platform/control.h"
#include "storage/structure_file.h"

namespace zq {

std::vector<uint8_t> SystemFile::object(uint32_t pointer) {
  if (pointer == 0) return {};
  const ObjectBuffer& buffer = store_.read(pointer);
  if (buffer.is_placeholder()) return {};
  auto data = buffer.data();
  return {data.begin(), data.end()};
}

bool SystemFile::load_directory() {
  // Cleared first, so a failed reload also drops what an earlier load found.
  loaded_ = false;
  blocks_.fill(0);
  try {
    std::array<uint8_t, 16> head{};
    FileControlBlock& f = store_.file();
    if (f.count < ObjectStore::kFirstBlock || !f.is_open()) return false;
    // A file cut short of the store its control record describes.
    auto size = f.file->size();
    if (!size || size.value() < uint64_t{f.count + 1} * ObjectStore::kSubblockBytes) return false;
    store_.cache().read_bytes(f, 0, head);
    // The header is checked before any root is followed, as the lookups below rely on the
    // structure layout.
    if (check_structure_header(head) == HeaderCheck::kNotStructureFile) return false;
    for (int i = 0; i < kTextBlocks; ++i) {
      const uint32_t block = store_.array_get(i + 1, kMessageRoot);
      // All ten blocks must exist and hold data; one gap refuses the whole file.
      if (block == 0 || store_.object_size(block) == 0) return false;
      blocks_[static_cast<size_t>(i)] = block;
    }
  } catch (const ErrorAbort&) {
    blocks_.fill(0);
    return false;
  }
  loaded_ = true;
  return true;
}

namespace {

// String `index` (from 0) of a block of strings, each a length byte L and
// L + 1 bytes; empty when the block is shorter.
std::vector<uint8_t> string_of_block(const std::vector<uint8_t>& block, int index) {
  size_t at = 0;
  // A string takes 2 + L bytes with its length byte, so L = 3 moves on by five. The test against
  // the size ends the walk in a block that is too short.
  for (int i = 0; i < index && at < block.size(); ++i) at += 2 + block[at];
  if (at >= block.size()) return {};
  const size_t from = at + 1;
  const size_t to = std::min(block.size(), from + block[at] + 1);
  return {block.begin() + static_cast<long>(from), block.begin() + static_cast<long>(to)};
}

}  // namespace

std::vector<uint8_t> SystemFile::short_text(int t) {
  if (!loaded_ || t < 1 || t > kTextBlocks * kTextsPerBlock) return {};
  // Text 33 is string 0 of the second block; text 320 is string 31 of the tenth.
  return string_of_block(object(blocks_[static_cast<size_t>((t - 1) / kTextsPerBlock)]),
                         (t - 1) % kTextsPerBlock);
}

std::vector<uint8_t> SystemFile::list_text(int record, int k) {
  if (!loaded_ || record <= kTextBlocks || k < 0) return {};
  return string_of_block(object(store_.array_get(record, kMessageRoot)), k);
}

std::vector<uint8_t> SystemFile::screen(int n) {
  if (!loaded_ || n <= kTextBlocks) return {};
  return object(store_.array_get(n, kMessageRoot));
}

NationalTables SystemFile::national_tables(const NationalTables& defaults) {
  NationalTables t = defaults;
  auto copy = [&](int element, auto& table) {
    const std::vector<uint8_t> data = object(store_.array_get(element, kNationalRoot));
    // A table shorter than expected is ignored as a whole, never copied in part.
    if (data.size() >= table.size()) std::copy_n(data.begin(), table.size(), table.begin());
  };
  copy(1, t.collating);
  copy(2, t.upper_case);
  copy(3, t.alt_letters);
  copy(4, t.ctrl_letters);
  const std::vector<uint8_t> months = object(store_.array_get(5, kNationalRoot));
  // Skips the leading byte and takes the 36 characters at offsets 1 to 36.
  if (months.size() >= kMonthNamesBytes) t.months.assign(months.begin() + 1, months.begin() + kMonthNamesBytes);
  return t;
}

std::array<uint8_t, 256> SystemFile::printer_table() {
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
  const std::vector<uint8_t> data = object(store_.array_get(1, kPrinterRoot));
  if (data.size() >= table.size()) std::copy_n(data.begin(), table.size(), table.begin());
  return table;
}

}  // namespace zq
