// The text buffer: the one long text being edited, unpacked from its
// stored content stream into a chain of 512-byte pages of the page scratch
// file (file 2), read and written through the block cache.
//
// Page layout (block p of the page scratch file; page 0 never exists):
//
//   bytes   width  meaning
//   0-1     16     next page (0 = last); also the link of the free pages
//   2-3     16     previous page (0 = first)
//   4-5     16     free byte count; the page holds 506 - free data bytes
//   6-511   506    data: whole items from byte 6 on, zero after them
//
// Every page keeps at least one free byte, so its data is followed by a 0.
//
// Items in the buffer (the stored form, content_stream.h, plus the bytes
// that make walking backwards as cheap as walking forwards):
//
//   item                    buffer form               stored form
//   run of n characters     n, the characters, n      n, the characters
//   line break              255                       255
//   code of L data bytes    254, L, data, L, 254      254, L, data
//   end of text             the 0 after the last page's data
//
// Position 0 is a line break that belongs to no text (the sentinel); the
// text proper starts at position 1. A logical position is an index into
// the used data of all pages in chain order.
//
// Cursor model: `item_start` and `item_end` are offsets in the current page
// of the current item; inside a run the cursor stands on a character and
// `run_left` counts the characters from it to the run's end (0: on the
// trailing length byte, the place after the last character).
//
// Internal errors (the error path): 6 saving ran out of pages, 7 saving met
// the end of the text early, and 7 with a notice naming the object when a
// stored text is damaged.

#ifndef ZQ_EDITOR_TEXT_BUFFER_H_
#define ZQ_EDITOR_TEXT_BUFFER_H_

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "storage/block_cache.h"
#include "storage/file_table.h"
#include "storage/object_store.h"

namespace zq {

// Told of every insertion (delta > 0) or deletion (delta < 0) of bytes at
// a logical position, so that positions kept outside the buffer (the
// editor's line table) stay in step.
class BufferPositions {
 public:
  virtual ~BufferPositions() = default;
  virtual void shift_positions(uint16_t at, int delta) = 0;
};

class TextBuffer {
 public:
  static constexpr uint32_t kPageHeaderBytes = 6;
  static constexpr uint32_t kPageDataBytes = kBlockBytes - kPageHeaderBytes;
  static constexpr uint8_t kMaxRun = 253;
  static constexpr uint8_t kCode = 254;
  static constexpr uint8_t kLineBreak = 255;
  // No character is inserted once the buffer form holds this many bytes.
  static constexpr uint32_t kMaxTextLength = 64500;
  static constexpr int kInternalOutOfPages = 6;
  static constexpr int kInternalEndTooSoon = 7;

  // Marks kept in step with every edit (0 = not set). The typing mark is
  // where the next typed character goes when the cursor stands between
  // invisible codes (set by the attribute switches).
  enum Mark { kBlockMark = 0, kRedrawMark = 1, kSavedCursor = 2, kTypingMark = 3 };

  explicit TextBuffer(FileTable& files);
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  // buffer_open: the buffer with the text of object `text` of `source`
  // (0: an empty text); a changed text is saved into `target`.
  // REQUIRES: the page scratch file is open; no buffer is open.
  void open(uint32_t text, ObjectStore* source, ObjectStore& target);
  // buffer_save: a new object of the target store holding the text, or 0
  // for an empty text. The object that held the text before is untouched.
  uint32_t save();
  // buffer_close: cuts the page scratch file back to what it held before.
  void close();
  bool is_open() const { return open_; }

  // The byte string of the buffer form, walking the pages forwards (for
  // checks and tests).
  std::vector<uint8_t> contents();
  // The same, walking the items backwards from the end.
  std::vector<uint8_t> contents_backwards();

  // Cursor and items.
  void seek(uint16_t position);
  void move_cursor(int delta) { seek(static_cast<uint16_t>(cursor_ + delta)); }
  void step_forward();
  void next_item();
  void step_back();
  uint8_t byte_at_cursor();
  void store_at_cursor(uint8_t b);
  // Places the cursor on `position`, found by walking forwards from the
  // item that starts at `from` (an item boundary at or before it). Inside a
  // run the cursor stands on the character there; on a run's leading byte
  // it stands on the first character.
  void place(uint16_t from, uint16_t position);

  // The item at the cursor (after step_forward or place).
  uint8_t item_byte();
  bool on_run() { return item_byte() >= 1 && item_byte() <= kMaxRun; }
  bool at_text_end() { return item_byte() == 0; }
  uint16_t item_position() const { return logical(item_start_); }
  uint16_t item_end_position() const { return logical(item_end_); }
  uint8_t run_left() const { return run_left_; }
  // Inside a run: characters before the cursor.
  int run_index() { return on_run() ? item_byte() - run_left_ : 0; }
  // The data of the code at the cursor (kind first).
  std::vector<uint8_t> code_data();
  // Within the current run, moves by k characters (within 0..n).
  void move_in_run(int k);

  // Primitive edits.
  void open_gap(uint32_t n);
  void delete_bytes(uint32_t offset, uint32_t n);
  void insert_char(uint8_t c);
  void delete_chars(uint32_t k);
  void cut_run_at_cursor();
  void merge_following_runs();
  // Inserts a code of L data bytes at the cursor and returns the logical
  // position of its data; fill it with write_code_data.
  uint16_t insert_code(std::span<const uint8_t> data);
  void remove_code();
  // Cuts the run at the cursor and puts a line break there; the break
  // becomes the current item.
  void insert_line_break();
  // Removes the line break at the cursor and reads the item after it.
  void remove_line_break();

  uint16_t cursor() const { return cursor_; }
  uint32_t text_length() const { return text_length_; }
  uint32_t frame_bytes() const { return frame_bytes_; }
  uint32_t stored_size() const { return text_length_ - frame_bytes_; }
  uint16_t mark(Mark m) const { return marks_[m]; }
  void set_mark(Mark m, uint16_t position) { marks_[m] = position; }
  void set_positions(BufferPositions* positions) { positions_ = positions; }
  // When set, a full run that must grow is split exactly at this logical
  // position (the start of the screen line that begins inside the run);
  // 0 lets the buffer choose.
  void set_split_hint(uint16_t position) { split_hint_ = position; }

  // Pages, for checks and tests.
  uint16_t first_page() const { return first_page_; }
  uint16_t free_pages() const { return free_pages_; }
  uint16_t next_page_number() const { return next_page_number_; }
  int page_count();
  // What is wrong with the page chain (links, counts, an empty page in a
  // chain of several, bytes after the data that are not 0), or "".
  std::string check_pages();

 private:
  struct Header {
    uint16_t next;
    uint16_t prev;
    uint16_t free;
  };
  std::span<uint8_t, kBlockBytes> page(uint16_t number, bool dirty = false);
  Header header(uint16_t number);
  void set_next(uint16_t number, uint16_t next);
  void set_prev(uint16_t number, uint16_t prev);
  void set_free(uint16_t number, uint16_t free);
  uint32_t used(uint16_t number) { return kPageDataBytes - header(number).free; }
  uint16_t logical(uint32_t offset) const {
    return static_cast<uint16_t>(page_start_ + offset - kPageHeaderBytes);
  }
  uint32_t offset_of(uint16_t position) const {
    return position - page_start_ + kPageHeaderBytes;
  }
  uint8_t at(uint32_t offset) { return page(current_page_)[offset]; }
  void put(uint32_t offset, uint8_t b) { page(current_page_, true)[offset] = b; }
  // Creates a page between prev and next and makes it current.
  uint16_t create_page(uint16_t prev, uint16_t next);
  void split_page();
  void split_full_run();
  void shift_marks(uint16_t at, int delta);
  void load(std::span<const uint8_t> stream, uint32_t text, int file_number);
  [[noreturn]] void damaged(uint32_t text, int file_number, size_t at,
                            const char* what);

  FileTable& files_;
  BlockCache& cache_;
  ObjectStore* target_ = nullptr;
  bool open_ = false;
  uint32_t blocks_before_ = 0;
  uint16_t first_page_ = 0;
  uint16_t last_page_ = 0;
  uint16_t current_page_ = 0;
  uint32_t page_start_ = 0;
  uint16_t next_page_number_ = 0;
  uint16_t free_pages_ = 0;
  uint32_t text_length_ = 0;
  uint32_t frame_bytes_ = 0;
  uint16_t cursor_ = 0;
  uint32_t item_start_ = kPageHeaderBytes;
  uint32_t item_end_ = kPageHeaderBytes;
  uint8_t run_left_ = 0;
  std::array<uint16_t, 4> marks_{};
  uint16_t split_hint_ = 0;
  BufferPositions* positions_ = nullptr;
};

}  // namespace zq

#endif  // ZQ_EDITOR_TEXT_BUFFER_H_
