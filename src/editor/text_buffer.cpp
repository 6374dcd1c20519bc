/*
 * Holds a long text for editing as a doubly linked chain of pages in a scratch file, reached
 * through the block cache. open() unpacks a stored text into the chain, save() packs it again and
 * close() gives the blocks back. The cursor is a logical position that counts bytes along the
 * chain, while current_page_, page_start_ and the item bounds say where it stands. seek() finds
 * the page and step_forward() then reads the item, so they are called in that order. Runs and
 * codes repeat their length at the end, which lets step_back() walk the other way.
 */
#include "editor/text_buffer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/coding.h"
#include "platform/control.h"
#include "storage/storage_errors.h"

namespace zq {

namespace {

constexpr uint32_t kData = TextBuffer::kPageHeaderBytes;
constexpr uint32_t kNextAt = 0;
constexpr uint32_t kPrevAt = 2;
constexpr uint32_t kFreeAt = 4;

bool is_run_length(uint8_t b) { return b >= 1 && b <= TextBuffer::kMaxRun; }

}  // namespace

TextBuffer::TextBuffer(FileTable& files) : files_(files), cache_(files.cache()) {}

// Fetches the page through the cache on each call; a caller that writes to the span must ask for
// it with dirty set. A number at or past the file's count is requested as an extension of the
// file.
std::span<uint8_t, kBlockBytes> TextBuffer::page(uint16_t number, bool dirty) {
  FileControlBlock& f = files_.at(kPageScratchFileNumber);
  const BlockCache::BufferId b = cache_.get_block(f, number, number >= f.count);
  if (dirty) cache_.mark_dirty(b);
  return cache_.data(b);
}

TextBuffer::Header TextBuffer::header(uint16_t number) {
  std::span<uint8_t, kBlockBytes> p = page(number);
  return {static_cast<uint16_t>(get_u16(p.data() + kNextAt)),
          static_cast<uint16_t>(get_u16(p.data() + kPrevAt)),
          static_cast<uint16_t>(get_u16(p.data() + kFreeAt))};
}

void TextBuffer::set_next(uint16_t number, uint16_t next) {
  put_u16(page(number, true).data() + kNextAt, next);
}
void TextBuffer::set_prev(uint16_t number, uint16_t prev) {
  put_u16(page(number, true).data() + kPrevAt, prev);
}
void TextBuffer::set_free(uint16_t number, uint16_t free) {
  put_u16(page(number, true).data() + kFreeAt, free);
}

// Links an empty page between prev and next and makes it the current one; 0 on either side means
// that end of the chain, so first_page_ or last_page_ follows. page_start_ is left alone, so a
// caller that moves to the new page must adjust it.
uint16_t TextBuffer::create_page(uint16_t prev, uint16_t next) {
  uint16_t number;
  if (free_pages_ != 0) {
    number = free_pages_;
    // The free list is chained through the next links, so the link has to be read before the page
    // is cleared.
    free_pages_ = header(number).next;
  } else {
    number = next_page_number_++;
    FileControlBlock& f = files_.at(kPageScratchFileNumber);
    cache_.get_block(f, number, /*extending=*/true);
    f.count = std::max<uint32_t>(f.count, uint32_t{number} + 1);
  }
  if (next != 0) {
    set_prev(next, number);
  } else {
    last_page_ = number;
  }
  if (prev != 0) {
    set_next(prev, number);
  } else {
    first_page_ = number;
  }
  std::span<uint8_t, kBlockBytes> p = page(number, true);
  // The bytes after the data must be zero: step_forward() takes a zero byte for the end of the
  // text, and check_pages() tests for it.
  std::fill(p.begin(), p.end(), uint8_t{0});
  put_u16(p.data() + kNextAt, next);
  put_u16(p.data() + kPrevAt, prev);
  put_u16(p.data() + kFreeAt, kPageDataBytes);
  current_page_ = number;
  return number;
}

void TextBuffer::open(uint32_t text, ObjectStore* source, ObjectStore& target) {
  FileControlBlock& f = files_.at(kPageScratchFileNumber);
  // Pages of this text go after the blocks already in the scratch file, and close() cuts the file
  // back to this count.
  blocks_before_ = f.count;
  // Page number 0 means no page in the links, so block 0 must exist before text pages are
  // numbered.
  if (f.count == 0) {
    cache_.get_block(f, 0, /*extending=*/true);
    f.count = 1;
  }
  next_page_number_ = static_cast<uint16_t>(f.count);
  free_pages_ = 0;
  target_ = &target;
  marks_ = {};
  split_hint_ = 0;
  open_ = true;
  create_page(0, 0);
  // Counts the line break at position 0, the sentinel, which both branches below write without
  // adding to the length.
  text_length_ = 1;
  frame_bytes_ = 0;
  if (text != 0 && source != nullptr) {
    const ObjectBuffer& object = source->read(text);
    std::vector<uint8_t> stream(object.data().begin(), object.data().end());
    load(stream, text, source->file_number());
  } else {
    put(kData, kLineBreak);
    set_free(current_page_, kPageDataBytes - 1);
  }
  current_page_ = first_page_;
  page_start_ = 0;
  cursor_ = 0;
  // The item bounds are empty until step_forward() reads an item; next_item() would take this
  // state for the end of the text.
  item_start_ = item_end_ = kData;
  run_left_ = 0;
}

void TextBuffer::damaged(uint32_t text, int file_number, size_t at, const char* what) {
  // The scratch blocks are given back before the error is raised.
  close();
  error_abort(kInternalEndTooSoon, "Damaged long text: object " + std::to_string(text) +
                                       " of file " + std::to_string(file_number) +
                                       ", byte " + std::to_string(at) + ": " + what);
}

// Works in two passes: the first checks the items and adds up their size in the buffer, the second
// copies them into pages. A stored run of "abc" takes 4 bytes, 3 a b c, and 5 in the buffer, where
// the 3 is repeated at the end.
void TextBuffer::load(std::span<const uint8_t> stream, uint32_t text, int file_number) {
  // Every item is checked against the object before it is copied: a
  // damaged text is refused whole, never half loaded.
  if (stream.empty() || stream.back() != 0) {
    damaged(text, file_number, stream.size(), "no end marker");
  }
  const size_t limit = stream.size() - 1;
  size_t buffer_bytes = 1;  // the sentinel
  for (size_t at = 0; at < limit;) {
    const uint8_t b = stream[at];
    if (b == 0) break;
    size_t stored = 1;
    if (b == kCode) {
      if (at + 1 >= limit) damaged(text, file_number, at, "code without length");
      stored = 2 + size_t{stream[at + 1]};
      if (stream[at + 1] == 0) damaged(text, file_number, at, "empty code");
    } else if (b != kLineBreak) {
      stored = 1 + size_t{b};
    }
    if (at + stored > limit) damaged(text, file_number, at, "item runs past the end");
    // A code grows by a second length and a second marker, a run by its second length, and a line
    // break not at all.
    buffer_bytes += stored + (b == kCode ? 2 : b == kLineBreak ? 0 : 1);
    at += stored;
  }
  // Logical positions are 16 bits.
  if (buffer_bytes > 0xFFFF) damaged(text, file_number, 0, "text too long to edit");

  uint32_t fill = kData;  // offset in the page being filled
  auto room_for = [&](uint32_t size) {
    // An item is never spread over two pages, and the extra 1 keeps at least one zero byte behind
    // the data.
    if (fill + size + 1 > kBlockBytes) {
      // The free count must be written first, since create_page() changes current_page_.
      set_free(current_page_, static_cast<uint16_t>(kBlockBytes - fill));
      create_page(current_page_, 0);
      fill = kData;
    }
  };
  put(fill++, kLineBreak);
  for (size_t at = 0; at < limit;) {
    const uint8_t b = stream[at];
    if (b == 0) break;
    if (b == kLineBreak) {
      room_for(1);
      text_length_ += 1;
      put(fill++, kLineBreak);
      at += 1;
    } else if (b == kCode) {
      const uint8_t len = stream[at + 1];
      const uint32_t size = uint32_t{len} + 4;
      room_for(size);
      text_length_ += size;
      frame_bytes_ += 2;
      std::span<uint8_t, kBlockBytes> p = page(current_page_, true);
      p[fill] = kCode;
      // Copies the length byte together with the data.
      std::memcpy(p.data() + fill + 1, stream.data() + at + 1, size_t{len} + 1);
      p[fill + len + 2] = len;
      p[fill + len + 3] = kCode;
      fill += size;
      at += 2 + size_t{len};
    } else {
      const uint32_t size = uint32_t{b} + 2;
      room_for(size);
      text_length_ += size;
      frame_bytes_ += 1;
      std::span<uint8_t, kBlockBytes> p = page(current_page_, true);
      std::memcpy(p.data() + fill, stream.data() + at, size_t{b} + 1);
      p[fill + b + 1] = b;
      fill += size;
      at += 1 + size_t{b};
    }
  }
  set_free(current_page_, static_cast<uint16_t>(kBlockBytes - fill));
  last_page_ = current_page_;
}

// Writes the stream without the sentinel and the closing lengths, and ends it with a zero. A text
// that holds nothing but the sentinel is not stored and gives 0.
uint32_t TextBuffer::save() {
  if (text_length_ < 2) return 0;
  const uint32_t size = stored_size();
  std::vector<uint8_t> out;
  out.reserve(size);
  uint16_t pg = first_page_;
  uint32_t off = kData + 1;  // past the sentinel
  // Stops one byte short of the expected size, which leaves room for the end marker.
  while (out.size() + 1 < size) {
    if (off >= kData + used(pg)) {
      pg = header(pg).next;
      if (pg == 0) error_abort(kInternalOutOfPages);
      off = kData;
      continue;
    }
    std::span<uint8_t, kBlockBytes> p = page(pg);
    const uint8_t b = p[off];
    if (b == 0) error_abort(kInternalEndTooSoon);
    if (b == kCode) {
      const uint8_t len = p[off + 1];
      // Takes the marker, the length and the data; the offset then also skips the closing length
      // and marker.
      out.insert(out.end(), p.begin() + off, p.begin() + off + len + 2);
      off += uint32_t{len} + 4;
    } else if (b == kLineBreak) {
      out.push_back(b);
      off += 1;
    } else {
      out.insert(out.end(), p.begin() + off, p.begin() + off + b + 1);
      off += uint32_t{b} + 2;
    }
  }
  out.push_back(0);
  if (out.size() != size) error_abort(kInternalEndTooSoon);
  return target_->store(out);
}

// A second call does nothing. Blocks from blocks_before_ on are dropped from the cache before the
// file is cut, so none of them is left for a part of the file that is gone.
void TextBuffer::close() {
  if (!open_) return;
  open_ = false;
  FileControlBlock& f = files_.at(kPageScratchFileNumber);
  cache_.discard_blocks_from(f, blocks_before_);
  f.count = blocks_before_;
  f.flags |= FileControlBlock::kControlDirty;
  if (f.is_open() && f.file != nullptr) {
    if (Status s = f.file->truncate(uint64_t{blocks_before_} * kBlockBytes); !s) {
      raise_disk_error(kErrorWriteFailed, DiskFault::kWrite, s.dos_code(), f.name);
    }
  }
  current_page_ = first_page_ = last_page_ = 0;
  free_pages_ = 0;
  positions_ = nullptr;
}

int TextBuffer::page_count() {
  int n = 0;
  for (uint16_t p = first_page_; p != 0; p = header(p).next) ++n;
  return n;
}

// Returns the first broken rule it meets, or an empty string. The rules are matching links in both
// directions, a free count of at least 1, zeros after the data, no empty page in a chain of
// several, and a byte total equal to text_length_.
std::string TextBuffer::check_pages() {
  uint16_t prev = 0;
  int pages = 0;
  uint32_t total = 0;
  for (uint16_t p = first_page_; p != 0; p = header(p).next) {
    const std::string name = "page " + std::to_string(p);
    // Page numbers are below next_page_number_, so a longer walk must have met a page twice.
    if (++pages > next_page_number_) return "the chain loops";
    const Header h = header(p);
    if (h.prev != prev) return name + ": previous link " + std::to_string(h.prev);
    if (h.free == 0 || h.free > kPageDataBytes) return name + ": free count";
    if (h.free == kPageDataBytes && (h.prev != 0 || h.next != 0))
      return name + ": empty";
    std::span<uint8_t, kBlockBytes> d = page(p);
    for (uint32_t o = kBlockBytes - h.free; o < kBlockBytes; ++o) {
      if (d[o] != 0) return name + ": byte " + std::to_string(o) + " after the data";
    }
    total += kPageDataBytes - h.free;
    prev = p;
  }
  if (prev != last_page_) return "last page";
  if (total != text_length_) return "text length";
  return "";
}

// Gives the bytes as they lie in the pages, with the sentinel and the closing lengths.
std::vector<uint8_t> TextBuffer::contents() {
  std::vector<uint8_t> out;
  for (uint16_t p = first_page_; p != 0; p = header(p).next) {
    std::span<uint8_t, kBlockBytes> d = page(p);
    const uint32_t n = kPageDataBytes - get_u16(d.data() + kFreeAt);
    out.insert(out.end(), d.begin() + kData, d.begin() + kData + n);
  }
  return out;
}

std::vector<uint8_t> TextBuffer::contents_backwards() {
  // Items are collected from the end through step_back and reversed.
  std::vector<std::vector<uint8_t>> items;
  const uint16_t keep_cursor = cursor_;
  // A position just past the last byte gives an empty item there, from which step_back() reaches
  // the last real one.
  seek(static_cast<uint16_t>(text_length_));
  step_forward();
  while (item_position() > 0) {
    step_back();
    std::vector<uint8_t> item;
    for (uint32_t o = item_start_; o < item_end_; ++o) item.push_back(at(o));
    items.push_back(std::move(item));
    if (items.size() > text_length_) break;  // a broken chain never ends
  }
  std::vector<uint8_t> out;
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    out.insert(out.end(), it->begin(), it->end());
  }
  place(0, keep_cursor);
  return out;
}

// page_start_ is the logical position of the current page's first data byte. With 100 bytes in the
// first page, position 100 already belongs to the second, whose page_start_ is 100. A position
// past the end stays on the last page. The item bounds are not touched and may refer to the page
// left behind.
void TextBuffer::seek(uint16_t position) {
  cursor_ = position;
  while (position < page_start_) {
    current_page_ = header(current_page_).prev;
    page_start_ -= used(current_page_);
  }
  for (;;) {
    const Header h = header(current_page_);
    const uint32_t n = kPageDataBytes - h.free;
    if (position < page_start_ + n || h.next == 0) break;
    page_start_ += n;
    current_page_ = h.next;
  }
}

// The cursor must be on the first byte of an item. On a run it moves on to the first character:
// for 3 a b c 3 at position 10 it becomes 11, with run_left_ 3 and the item 5 bytes long. At the
// end of the text the item is empty.
void TextBuffer::step_forward() {
  item_start_ = offset_of(cursor_);
  const uint8_t b = at(item_start_);
  run_left_ = 0;
  if (is_run_length(b)) {
    run_left_ = b;
    item_end_ = item_start_ + b + 2;
    cursor_ += 1;
  } else if (b == kLineBreak) {
    item_end_ = item_start_ + 1;
  } else if (b == kCode) {
    item_end_ = item_start_ + at(item_start_ + 1) + 4;
  } else {
    item_end_ = item_start_;
  }
}

void TextBuffer::next_item() {
  if (item_end_ == item_start_) return;  // the end of the text
  // An item that ends its page has its end at the first position of the next page, so seek()
  // crosses over here.
  seek(logical(item_end_));
  step_forward();
}

// Finds the item before the current one from its last byte. A run is entered at its end: for 3 a b
// c 3 at positions 10 to 14 the cursor becomes 14, on the closing length, with run_left_ 0. Other
// items are entered at their first byte.
void TextBuffer::step_back() {
  uint32_t r = item_start_;
  if (r == kData) {
    const uint16_t prev = header(current_page_).prev;
    if (prev == 0) return;  // the sentinel has nothing before it
    current_page_ = prev;
    page_start_ -= used(prev);
    r = kData + used(prev);
  }
  item_end_ = r;
  run_left_ = 0;
  cursor_ = logical(r);
  const uint8_t b = at(r - 1);
  if (is_run_length(b)) {
    item_start_ = r - b - 2;
    cursor_ -= 1;
  } else if (b == kLineBreak) {
    item_start_ = r - 1;
    cursor_ = logical(item_start_);
  } else {
    // The length stands just before the closing marker, and the code is 4 bytes longer than its
    // data.
    item_start_ = r - at(r - 2) - 4;
    cursor_ = logical(item_start_);
  }
}

uint8_t TextBuffer::item_byte() { return at(item_start_); }

uint8_t TextBuffer::byte_at_cursor() { return at(offset_of(cursor_)); }

void TextBuffer::store_at_cursor(uint8_t b) { put(offset_of(cursor_), b); }

std::vector<uint8_t> TextBuffer::code_data() {
  std::vector<uint8_t> out;
  if (item_byte() != kCode) return out;
  const uint8_t len = at(item_start_ + 1);
  for (uint32_t i = 0; i < len; ++i) out.push_back(at(item_start_ + 2 + i));
  return out;
}

// The characters before the cursor number n - run_left_. In a run of 5 with run_left_ 2, a k of -1
// gives index 2 and run_left_ 3. Moves beyond either end stop there.
void TextBuffer::move_in_run(int k) {
  const int n = item_byte();
  const int index = std::clamp(n - run_left_ + k, 0, n);
  run_left_ = static_cast<uint8_t>(n - index);
  cursor_ = logical(item_start_ + 1 + index);
}

// Walks item by item from `from`, which must be the start of an item. A position on a run's
// opening length becomes its first character, and one inside a code moves on to the item after it.
void TextBuffer::place(uint16_t from, uint16_t position) {
  seek(from);
  step_forward();
  for (;;) {
    const uint16_t start = item_position();
    const uint8_t b = item_byte();
    if (is_run_length(b) && position <= start + b + 1) {
      if (position > start) move_in_run(position - start - 1);
      return;
    }
    if (b == 0 || position <= start) {
      if (!is_run_length(b)) cursor_ = start;
      return;
    }
    next_item();
  }
}

// Keeps stored positions in step with an insertion or deletion. Deleting 4 bytes at 20 takes a
// mark at 30 to 26, while a mark at 22 lies in the deleted part and lands on 20. A mark of 0 is
// unset and stays so.
void TextBuffer::shift_marks(uint16_t at_position, int delta) {
  for (uint16_t& m : marks_) {
    if (m == 0 || m < at_position) continue;
    m = static_cast<uint16_t>(std::max<int>(at_position, m + delta));
  }
  if (split_hint_ >= at_position && split_hint_ != 0) {
    split_hint_ =
        static_cast<uint16_t>(std::max<int>(at_position, split_hint_ + delta));
  }
  if (positions_ != nullptr) positions_->shift_positions(at_position, delta);
}

// Makes n zero bytes at the cursor, which the caller must fill. The item bounds are not widened,
// so that is left to the caller too.
void TextBuffer::open_gap(uint32_t n) {
  shift_marks(cursor_, static_cast<int>(n));
  // Space equal to n is not enough, because one zero byte must remain after the data.
  if (header(current_page_).free <= n) split_page();
  if (header(current_page_).free <= n) error_abort(kInternalEndTooSoon);
  // Taken only now, since the split may have moved the cursor to another page.
  const uint32_t from = offset_of(cursor_);
  const uint32_t end = kData + used(current_page_);
  std::span<uint8_t, kBlockBytes> p = page(current_page_, true);
  std::memmove(p.data() + from + n, p.data() + from, end - from);
  std::memset(p.data() + from, 0, n);
  put_u16(p.data() + kFreeAt, get_u16(p.data() + kFreeAt) - n);
  text_length_ += n;
}

// Moves the tail of the current page to a new page behind it. Logical positions do not change, so
// the cursor and marks stay as they are, but page offsets taken before the call no longer hold.
void TextBuffer::split_page() {
  const uint32_t end = kData + used(current_page_);
  // The current item stays on the old page if it ends before offset 257 or starts before 20;
  // otherwise it moves along with the tail.
  uint32_t split = (item_end_ < 257 || item_start_ < 20) ? item_end_ : item_start_;
  if (split == end) split = item_start_;  // splitting there would move nothing
  const uint16_t old_page = current_page_;
  if (split == end || split == kData) {
    // The page holds only the current item, or the cursor is at its end:
    // an empty page goes where the cursor is.
    const uint32_t old_used = end - kData;
    if (offset_of(cursor_) >= end) {
      create_page(old_page, header(old_page).next);
      page_start_ += old_used;
    } else {
      // The new page comes before the old one and holds nothing yet, so page_start_ is right for
      // it as it stands.
      create_page(header(old_page).prev, old_page);
    }
    item_start_ = item_end_ = kData;
    return;
  }
  std::array<uint8_t, kBlockBytes> moved{};
  const uint32_t count = end - split;
  {
    std::span<uint8_t, kBlockBytes> p = page(old_page, true);
    std::memcpy(moved.data(), p.data() + split, count);
    std::memset(p.data() + split, 0, count);
    put_u16(p.data() + kFreeAt,
            static_cast<uint16_t>(get_u16(p.data() + kFreeAt) + count));
  }
  // Read after the tail is gone, so this is the size of what stays behind.
  const uint32_t old_used = used(old_page);
  const uint16_t fresh = create_page(old_page, header(old_page).next);
  {
    std::span<uint8_t, kBlockBytes> p = page(fresh, true);
    std::memcpy(p.data() + kData, moved.data(), count);
    put_u16(p.data() + kFreeAt, static_cast<uint16_t>(kPageDataBytes - count));
  }
  // create_page() has made the new page current, so an item that stayed needs the old page back.
  // An item that moved now starts the new page, and its bounds shift to match.
  if (split == item_end_) {
    current_page_ = old_page;
  } else {
    page_start_ += old_used;
    item_end_ = item_end_ - item_start_ + kData;
    item_start_ = kData;
  }
}

// Removes n bytes at a page offset; they must all lie in the current page. If that empties the
// page, it leaves the chain for the free list, and the cursor and item bounds go to the
// neighbouring page, so callers must then seek and read the item again.
void TextBuffer::delete_bytes(uint32_t offset, uint32_t n) {
  shift_marks(logical(offset), -static_cast<int>(n));
  text_length_ -= n;
  const uint32_t end = kData + used(current_page_);
  std::span<uint8_t, kBlockBytes> p = page(current_page_, true);
  std::memmove(p.data() + offset, p.data() + offset + n, end - offset - n);
  std::memset(p.data() + end - n, 0, n);
  const uint16_t free_count = static_cast<uint16_t>(get_u16(p.data() + kFreeAt) + n);
  put_u16(p.data() + kFreeAt, free_count);
  if (free_count < kPageDataBytes) return;

  const Header h = header(current_page_);
  if (h.next == 0 && h.prev == 0) return;  // the only page stays
  const uint16_t emptied = current_page_;
  if (h.prev != 0) set_next(h.prev, h.next);
  if (h.next != 0) set_prev(h.next, h.prev);
  set_next(emptied, free_pages_);
  free_pages_ = emptied;
  if (h.next != 0) {
    // page_start_ stays, because the emptied page no longer adds anything before the next one.
    current_page_ = h.next;
    if (h.prev == 0) first_page_ = h.next;
    item_start_ = item_end_ = kData;
  } else {
    current_page_ = h.prev;
    last_page_ = h.prev;
    // The previous page starts earlier by its own length, and the place of the deletion is now its
    // end.
    page_start_ -= used(h.prev);
    item_start_ = item_end_ = kData + used(h.prev);
  }
  cursor_ = logical(item_start_);
}

// Puts c before the character at the cursor and leaves the cursor on c, so run_left_ counts it.
// Between items, the end of a preceding run is preferred to starting a new one.
void TextBuffer::insert_char(uint8_t c) {
  if (!on_run()) {
    // No run to extend: append to the run before, or start an empty one.
    bool appended = false;
    if (item_position() > 0) {
      const uint16_t here = item_position();
      step_back();
      if (on_run()) {
        appended = true;
      } else {
        // step_back() may have changed the page, so the old place is looked up again.
        seek(here);
        step_forward();
      }
    }
    if (!appended) {
      // A new run needs two length bytes, the character and the spare zero, 4 in all. Splitting
      // now keeps the page from being split between the two gaps.
      if (header(current_page_).free < 4) split_page();
      cursor_ = item_position();
      open_gap(2);
      frame_bytes_ += 1;
      item_end_ = item_start_ + 2;
      cursor_ += 1;
      run_left_ = 0;
    }
  }
  // The length of a full run cannot grow, so it is divided first, and the cursor ends up in one of
  // the halves.
  if (item_byte() == kMaxRun) split_full_run();
  open_gap(1);
  // item_end_ does not count the new byte yet: a run of 3 spans 5 bytes, which gives the new
  // length 4.
  const uint8_t n = static_cast<uint8_t>(item_end_ - item_start_ - 1);
  put(item_start_, n);
  put(item_start_ + n + 1, n);
  put(offset_of(cursor_), c);
  item_end_ += 1;
  run_left_ += 1;
}

// Divides the current run in two without moving the cursor off its character. q is the offset of
// the first character of the second run, chosen from split_hint_, else after a space, else at
// three quarters of the run.
void TextBuffer::split_full_run() {
  const uint32_t n = item_byte();
  uint32_t q = 0;
  // The hint must lie after the first character and not beyond the last, so that neither half is
  // empty.
  if (split_hint_ > item_position() + 1 && split_hint_ <= item_position() + n) {
    q = offset_of(split_hint_);
  } else {
    const uint32_t from = item_start_ + 160;
    for (uint32_t o = from; o > item_start_ && from - o < 160; --o) {
      if (at(o) == ' ') {
        q = o + 1;
        break;
      }
    }
    // A space at the very end would leave the second run empty. With n = 200 the fallback puts 150
    // characters in the first run.
    if (q == 0 || q >= item_start_ + n + 1) q = item_start_ + (3 * n) / 4 + 1;
  }
  const uint16_t keep_cursor = cursor_;
  const bool cursor_before = offset_of(cursor_) < q;
  const uint32_t m = q - item_start_ - 1;
  const uint16_t split_at = logical(q);
  cursor_ = split_at;
  open_gap(2);  // may move the run to a new page: offsets are taken again
  frame_bytes_ += 1;
  const uint32_t s = item_start_;
  q = offset_of(split_at);
  // Each half gets its length at both ends; the two in the middle fill the gap.
  put(s, static_cast<uint8_t>(m));
  put(q, static_cast<uint8_t>(m));
  put(q + 1, static_cast<uint8_t>(n - m));
  put(q + 2 + (n - m), static_cast<uint8_t>(n - m));
  if (cursor_before) {
    cursor_ = keep_cursor;
    item_end_ = q + 1;
    // The characters of the second run no longer follow the cursor in its own run: with n = 200, m
    // = 150 and 70 left, 20 remain.
    run_left_ = static_cast<uint8_t>(run_left_ - (n - m));
  } else {
    cursor_ = static_cast<uint16_t>(keep_cursor + 2);
    item_start_ = q + 1;
    item_end_ += 2;
  }
}

// Deletes from the cursor onwards, at most to the end of the run. A run left without characters
// loses its two length bytes as well, and the item that follows becomes current.
void TextBuffer::delete_chars(uint32_t k) {
  k = std::min<uint32_t>(k, run_left_);
  if (k == 0) return;
  delete_bytes(offset_of(cursor_), k);
  run_left_ -= k;
  item_end_ -= k;
  const uint8_t n = static_cast<uint8_t>(item_end_ - item_start_ - 2);
  put(item_start_, n);
  put(item_end_ - 1, n);
  if (n == 0) {
    cursor_ = logical(item_start_);
    delete_bytes(item_start_, 2);
    frame_bytes_ -= 1;
    seek(cursor_);
    step_forward();
  }
}

// Leaves the cursor on a boundary between items, where a code or line break can go. Only a cursor
// strictly inside a run causes a split: 5 a b c d e 5 cut after b becomes 2 a b 2 3 c d e 3.
void TextBuffer::cut_run_at_cursor() {
  if (!on_run()) {
    cursor_ = item_position();
    return;
  }
  const uint8_t n = item_byte();
  if (run_left_ == n) {
    cursor_ = item_position();
    return;
  }
  if (run_left_ == 0) {
    next_item();
    cursor_ = item_position();
    return;
  }
  const uint8_t first = static_cast<uint8_t>(n - run_left_);
  const uint8_t second = run_left_;
  open_gap(2);
  frame_bytes_ += 1;
  // Read after open_gap(), which may have moved the run to a new page.
  const uint32_t s = item_start_;
  // The cursor's character moved up by two; a gap of two stands before it.
  const uint32_t gap = offset_of(cursor_);
  put(s, first);
  put(gap, first);
  put(gap + 1, second);
  put(gap + 2 + second, second);
  item_start_ = gap + 1;
  item_end_ = item_start_ + second + 2;
  run_left_ = second;
  cursor_ = logical(item_start_);
}

// Undoes such cuts: the current run takes in the runs right behind it while they are on the same
// page and the sum fits kMaxRun. Nothing is joined while the block mark is set.
void TextBuffer::merge_following_runs() {
  if (!on_run() || marks_[kBlockMark] != 0) return;
  for (;;) {
    const uint8_t n = item_byte();
    if (item_end_ >= kData + used(current_page_)) return;  // items never span pages
    const uint8_t next = at(item_end_);
    if (!is_run_length(next) || n + next > kMaxRun) return;
    const uint8_t sum = static_cast<uint8_t>(n + next);
    const uint16_t keep_cursor = cursor_;
    const uint32_t s = item_start_;
    // These two bytes are the closing length of the first run and the opening length of the
    // second. Both lie at or after the cursor, which can therefore keep its position.
    delete_bytes(item_end_ - 1, 2);
    frame_bytes_ -= 1;
    item_start_ = s;
    item_end_ = s + sum + 2;
    put(s, sum);
    put(item_end_ - 1, sum);
    run_left_ = static_cast<uint8_t>(run_left_ + next);
    cursor_ = keep_cursor;
  }
}

// Inserts the code before the item at the cursor and makes it the current item. The data must fit
// a one-byte length. Returns the logical position of the first data byte, after the marker and
// length.
uint16_t TextBuffer::insert_code(std::span<const uint8_t> data) {
  cut_run_at_cursor();
  seek(cursor_);
  step_forward();
  // step_forward() has moved the cursor past the length byte if a run follows, and the gap must
  // open before that byte.
  cursor_ = item_position();
  const uint32_t len = static_cast<uint32_t>(data.size());
  open_gap(len + 4);
  frame_bytes_ += 2;
  const uint32_t o = offset_of(cursor_);
  put(o, kCode);
  put(o + 1, static_cast<uint8_t>(len));
  for (uint32_t i = 0; i < len; ++i) put(o + 2 + i, data[i]);
  put(o + 2 + len, static_cast<uint8_t>(len));
  put(o + 3 + len, kCode);
  item_start_ = o;
  item_end_ = o + len + 4;
  run_left_ = 0;
  return logical(o + 2);
}

void TextBuffer::remove_code() {
  if (item_byte() != kCode) return;
  cursor_ = item_position();
  delete_bytes(item_start_, item_end_ - item_start_);
  frame_bytes_ -= 2;
  // The deletion may have changed the page, so the item that now stands here is read afresh.
  seek(cursor_);
  step_forward();
}

// A line break is a single byte without a closing length, so frame_bytes_ does not change. The
// cursor stays on the new break.
void TextBuffer::insert_line_break() {
  cut_run_at_cursor();
  seek(cursor_);
  step_forward();
  cursor_ = item_position();
  open_gap(1);
  const uint32_t o = offset_of(cursor_);
  put(o, kLineBreak);
  item_start_ = o;
  item_end_ = o + 1;
  run_left_ = 0;
}

void TextBuffer::remove_line_break() {
  // The line break at position 0 is the sentinel and must stay, as step_back() relies on it to
  // stop.
  if (item_byte() != kLineBreak || item_position() == 0) return;
  cursor_ = item_position();
  delete_bytes(item_start_, 1);
  seek(cursor_);
  step_forward();
}

}  // namespace zq
