/*
 * Edits a text buffer in whole items, translating between its own form, where runs and codes
 * repeat their length at the end, and the shorter stored form. Callers first turn positions into
 * item boundaries with cut_at, then copy, remove or insert there. Cuts, removals and inserts shift
 * what follows, so later positions have to be fetched again or held in a buffer mark.
 */
#include "editor/block_text.h"

#include "platform/control.h"

namespace zq {

namespace {

bool is_run_length(uint8_t b) { return b >= 1 && b <= TextBuffer::kMaxRun; }

// Internal error: a block edge that is no item boundary.
constexpr int kBadBlockEdge = 7;

}  // namespace

uint16_t cut_at(TextBuffer& buffer, uint16_t position) {
  buffer.place(1, position);
  if (!buffer.on_run()) return buffer.item_position();
  // At either edge of a run a boundary already exists and nothing is cut. Inside one, a run of
  // three cut after its first character becomes runs of one and two, which takes two bytes more.
  if (buffer.run_left() == buffer.item_byte()) return buffer.item_position();
  if (buffer.run_left() == 0) return buffer.item_end_position();
  buffer.cut_run_at_cursor();
  return buffer.cursor();
}

std::vector<uint8_t> stored_items(TextBuffer& buffer, uint16_t from, uint16_t to) {
  const std::vector<uint8_t> form = buffer.contents();
  std::vector<uint8_t> out;
  size_t at = from;
  while (at < to && at < form.size()) {
    const uint8_t b = form[at];
    if (b == TextBuffer::kLineBreak) {
      out.push_back(b);
      at += 1;
    } else if (b == TextBuffer::kCode && at + 1 < form.size()) {
      const uint8_t length = form[at + 1];
      out.insert(out.end(), form.begin() + static_cast<long>(at),
                 form.begin() + static_cast<long>(at + 2 + length));
      // Only 2 + length bytes were copied; the step also passes the closing length and code byte.
      // A code with five data bytes yields seven and advances nine.
      at += length + 4u;
    } else if (is_run_length(b)) {
      out.insert(out.end(), form.begin() + static_cast<long>(at),
                 form.begin() + static_cast<long>(at + 1 + b));
      at += b + 2u;
    } else {
      error_abort(kBadBlockEdge);
    }
  }
  return out;
}

void remove_items(TextBuffer& buffer, uint16_t from, uint16_t to) {
  // The end moves down as items go; the buffer keeps it as a mark.
  const uint16_t saved = buffer.mark(TextBuffer::kRedrawMark);
  buffer.set_mark(TextBuffer::kRedrawMark, to);
  while (buffer.mark(TextBuffer::kRedrawMark) > from) {
    // The start stays put while the text behind it closes up, so each pass takes the item now
    // standing there.
    buffer.seek(from);
    buffer.step_forward();
    if (buffer.at_text_end()) break;
    if (buffer.on_run()) {
      buffer.delete_chars(buffer.run_left());
    } else if (buffer.item_byte() == TextBuffer::kLineBreak) {
      buffer.remove_line_break();
    } else {
      buffer.remove_code();
    }
  }
  buffer.set_mark(TextBuffer::kRedrawMark, saved);
}

uint16_t insert_code_at(TextBuffer& buffer, uint16_t at,
                        std::span<const uint8_t> data) {
  buffer.place(1, at);
  buffer.insert_code(data);
  return buffer.item_end_position();
}

uint16_t insert_items(TextBuffer& buffer, uint16_t at,
                      std::span<const uint8_t> stored) {
  buffer.place(1, at);
  size_t i = 0;
  // A 0 ends the input only where an item would begin; zeros in a code's data are skipped over by
  // its length.
  while (i < stored.size() && stored[i] != 0) {
    const uint8_t b = stored[i];
    if (b == TextBuffer::kLineBreak) {
      buffer.insert_line_break();
      buffer.next_item();
      i += 1;
    } else if (b == TextBuffer::kCode && i + 1 < stored.size()) {
      const size_t length = stored[i + 1];
      if (i + 2 + length > stored.size()) break;
      buffer.insert_code(stored.subspan(i + 2, length));
      buffer.next_item();
      i += 2 + length;
    } else {
      const size_t end = std::min(stored.size(), i + 1 + b);
      for (size_t c = i + 1; c < end; ++c) {
        buffer.insert_char(stored[c]);
        // Steps past the new character, so that the next one lands after it and the order is kept.
        buffer.move_in_run(1);
      }
      i = end;
    }
  }
  return buffer.on_run() ? buffer.cursor() : buffer.item_position();
}

}  // namespace zq
