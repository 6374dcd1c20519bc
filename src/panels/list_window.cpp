#include "panels/list_window.h"

#include <algorithm>

#include "console/commands.h"
#include "storage/content_stream.h"
#include "records/field_value.h"
#include "panels/panel_drawing.h"
#include "records/record_keys.h"
#include "storage/key_encoding.h"

namespace zq {

std::string list_value_text(Storage& storage, const PanelDefinition& panel,
                            const FieldEntry& field, std::span<const uint8_t> record,
                            const NationalSettings& national) {
  if (!field.is_long_text()) return field_display_text(panel, field, record, national);
  const uint32_t pointer = static_cast<uint32_t>(field_integer(field, record));
  std::string out;
  ContentReader reader(stored_long_text(storage, pointer));
  for (ContentItem item = reader.next(); item.kind != ContentItem::Kind::kEnd;
       item = reader.next()) {
    if (item.kind == ContentItem::Kind::kLineBreak) break;
    if (item.kind == ContentItem::Kind::kRun) out.append(item.bytes.begin(), item.bytes.end());
  }
  return out;
}

// One run of the list window.
class ListWindow::Session {
 public:
  Session(const Parts& parts, OpenPanel& p, const ListLayout& layout, int search_field,
          WindowSide side, const Hooks& hooks)
      : p_(parts),
        open_(p),
        layout_(layout),
        hooks_(hooks),
        side_(side),
        columns_(list_columns(p.definition, layout.fields, parts.national)),
        cap_(shrink_cap(columns_, kWidth)),
        attributes_(panel_attributes(p.definition, false)) {
    if (std::optional<PanelIndex> index = p.definition.index(layout.index)) {
      key_fields_ = index->key_fields;
    }
    search_field_ = std::clamp(search_field, 0, std::max(0, static_cast<int>(key_fields_.size()) - 1));
  }

  std::optional<Choice> run(uint32_t start) {
    std::optional<ReadLock> view = reading();
    std::optional<uint32_t> first = start != 0 && in_range(start) ? std::optional<uint32_t>(start)
                                                                  : end_record(false);
    if (!first) {
      view.reset();
      p_.messages.message_and_wait(kNothingToListText);
      restore_index();
      return std::nullopt;
    }
    open_window();
    fill_around(*first);
    view.reset();
    std::optional<Choice> chosen = loop();
    close_window();
    restore_index();
    return chosen;
  }

 private:
  PanelIndexes& indexes() { return *open_.indexes; }
  RecordFile& file() { return *open_.file; }
  PanelState& state() { return open_.state; }
  void restore_index() { indexes().select(state().current_index); }

  // The shared lock for what one key does. The list's index is selected
  // again every time: the caller's reading meanwhile may have selected
  // another. The first reading takes the definition afresh.
  ReadLock reading() {
    ReadLock lock(p_.storage.locks());
    const uint64_t seen = p_.storage.locks().changes_seen();
    const bool changed = seen_changes_ != seen;
    seen_changes_ = seen;
    if (changed && hooks_.reload) hooks_.reload();
    indexes().select(layout_.index);
    if (changed && cursor_record() != 0) refill_by_key();
    return lock;
  }

  // After another station's change: around the record with the cursor
  // record's key, or the next one, or the last of the list.
  void refill_by_key() {
    std::optional<uint32_t> at;
    if (cursor_key_.length > 0 && indexes().engine().root() != 0) {
      const IndexResult r = indexes().engine().index_seek(cursor_key_);
      if (r.found && in_range(r.record)) at = r.record;
    }
    if (!at) at = end_record(true);
    if (at) {
      fill_around(*at);
    } else {
      lines_.fill(Line{});
    }
  }

  // ---- Records in the list's order --------------------------------------------

  bool live(uint32_t record) { return record >= 1 && record <= file().count(); }

  bool in_range(uint32_t record) {
    if (!live(record)) return false;
    if (!state().link_restricted) return true;
    KeyBuffer key;
    if (!indexes().key_of(layout_.index, file().read(record), key)) return false;
    return starts_with(key.view(), state().link_search.view());
  }

  // The cursor of the index on the record's entry.
  bool locate(uint32_t record) {
    KeyBuffer key;
    if (!live(record) || !indexes().key_of(layout_.index, file().read(record), key)) return false;
    IndexEngine& engine = indexes().engine();
    if (engine.root() == 0) return false;
    IndexResult r = engine.index_find(key);
    // Refilling from a record the index does not hold where its key says:
    // a damaged index (error 557).
    if (!r.found) r = engine.index_position_by_key(key);
    return r.found;
  }

  std::optional<uint32_t> neighbour(uint32_t record, bool forward) {
    if (!locate(record)) return std::nullopt;
    const IndexResult r = forward ? indexes().next() : indexes().prev();
    if (!r.found || !in_range(r.record)) return std::nullopt;
    return r.record;
  }

  // The first (last) record of the index or of the restricted range.
  std::optional<uint32_t> end_record(bool last) {
    if (indexes().engine().root() == 0) return std::nullopt;
    if (state().link_restricted) {
      IndexResult r = indexes().find_prefix(state().link_search);
      if (!r.found || !in_range(r.record)) return std::nullopt;
      uint32_t at = r.record;
      while (last) {
        const IndexResult n = indexes().next();
        if (!n.found || !in_range(n.record)) break;
        at = n.record;
      }
      return at;
    }
    const IndexResult r = last ? indexes().last() : indexes().first();
    if (!r.found || !live(r.record)) return std::nullopt;
    return r.record;
  }

  // ---- Filling ---------------------------------------------------------------------

  // Up to `n` records before or after `record` in the list's order, the
  // nearest first: one look-up, then steps along the index.
  std::vector<uint32_t> walk(uint32_t record, bool forward, int n) {
    std::vector<uint32_t> out;
    if (!locate(record)) return out;
    while (out.size() < static_cast<size_t>(n)) {
      const IndexResult r = forward ? indexes().next() : indexes().prev();
      if (!r.found || !in_range(r.record)) break;
      out.push_back(r.record);
    }
    return out;
  }

  void fill_around(uint32_t record) {
    const std::vector<uint32_t> before = walk(record, false, kLines - 1);
    const std::vector<uint32_t> after = walk(record, true, kLines - 1);
    cursor_ = before.empty() ? 1 : after.empty() ? kLines - 2 : kCursorLine;
    lines_.fill(Line{});
    lines_[static_cast<size_t>(cursor_)] = {Line::kRecord, record};
    int at = cursor_ - 1;
    for (size_t i = 0; at >= 0; ++i, --at) {
      if (i >= before.size()) {
        lines_[static_cast<size_t>(at)].kind = Line::kStart;
        break;
      }
      lines_[static_cast<size_t>(at)] = {Line::kRecord, before[i]};
    }
    at = cursor_ + 1;
    for (size_t i = 0; at < kLines; ++i, ++at) {
      if (i >= after.size()) {
        lines_[static_cast<size_t>(at)].kind = Line::kEnd;
        break;
      }
      lines_[static_cast<size_t>(at)] = {Line::kRecord, after[i]};
    }
    reached(record);
  }

  void reached(uint32_t record) {
    if (!indexes().key_of(layout_.index, file().read(record), cursor_key_)) cursor_key_.clear();
    if (hooks_.show_behind) hooks_.show_behind(record);
  }

  uint32_t cursor_record() const { return lines_[static_cast<size_t>(cursor_)].record; }

  // One line up or down; the window scrolls at its edge.
  void move_one(bool down) {
    std::optional<uint32_t> r = neighbour(cursor_record(), down);
    if (!r) return;  // the end of the list: nothing moves
    const int next = cursor_ + (down ? 1 : -1);
    if (next >= 0 && next < kLines && lines_[static_cast<size_t>(next)].kind == Line::kRecord &&
        lines_[static_cast<size_t>(next)].record == *r) {
      cursor_ = next;
    } else if (next < 0 || next >= kLines) {
      if (down) {
        std::rotate(lines_.begin(), lines_.begin() + 1, lines_.end());
      } else {
        std::rotate(lines_.rbegin(), lines_.rbegin() + 1, lines_.rend());
      }
      lines_[static_cast<size_t>(cursor_)] = {Line::kRecord, *r};
    } else {
      fill_around(*r);
      return;
    }
    reached(*r);
  }

  void move_page(bool down) {
    const std::vector<uint32_t> passed = walk(cursor_record(), down, kPageLines);
    fill_around(passed.empty() ? cursor_record() : passed.back());
  }

  void move_to_end(bool last) {
    if (std::optional<uint32_t> r = end_record(last)) fill_around(*r);
  }

  // ---- Searching ------------------------------------------------------------------

  void search() {
    if (text_.empty() || key_fields_.empty()) return;
    const PanelDefinition& d = open_.definition;
    std::vector<uint8_t> record = file().read(cursor_record());
    KeyBuffer key;
    RecordKeyFields fields(d, record, p_.storage);
    for (int i = 0; i < search_field_; ++i) {
      if (std::optional<FieldValue> v = fields.field_value(key_fields_[static_cast<size_t>(i)])) {
        if (v->kind() != FieldValue::kLinkMarkerKind) key_part(*v, fields, p_.collation, key);
      }
    }
    std::optional<FieldEntry> f = d.field(key_fields_[static_cast<size_t>(search_field_)]);
    if (f && f->is_stored()) {
      const Picture picture = field_picture(d, *f, p_.national);
      if (f->storage_class() == kTextClass && picture.kind != PictureKind::kMultiLineText) {
        std::optional<FieldDescriptor> desc = d.descriptor(*f);
        if (desc && (desc->flags & FieldDescriptor::kRightAligned)) {
          std::string t = text_.substr(std::min(text_.find_first_not_of(' '), text_.size()));
          t = std::string(static_cast<size_t>(std::max(0, f->size() - static_cast<int>(t.size()))), ' ') + t;
          set_field_text(*f, record, t);
          if (std::optional<FieldValue> v = fields.field_value(f->number)) {
            key_part(*v, fields, p_.collation, key);
          }
        } else {
          std::vector<uint8_t> typed(text_.begin(), text_.end());
          p_.collation.collate_string(typed);
          key.append(typed);
        }
      } else if (set_field_from_text(d, *f, record, text_, p_.national)) {
        if (std::optional<FieldValue> v = fields.field_value(f->number)) {
          const int before = key.length;
          key_part(*v, fields, p_.collation, key);
          // A decimal is searched by its digits, so that what was typed
          // reaches the longer values that begin with it.
          const int type = f->value_type();
          const uint8_t end = key.bytes[static_cast<size_t>(std::max(key.length - 1, 0))];
          if (type >= 4 && type != 5 && type != 9 && key.length > before + 1 &&
              (end == 0x00 || end == 0xFF)) {
            key.length -= 1;
          }
        }
      }
    }
    if (key.length == 0 || indexes().engine().root() == 0) return;
    IndexResult r = indexes().engine().index_seek(key);
    if (!r.found) return;
    uint32_t at = r.record;
    if (!in_range(at)) {
      // Past the restricted range: its last record.
      std::optional<uint32_t> last = end_record(true);
      if (!last) return;
      at = *last;
    }
    fill_around(at);
  }

  // ---- Drawing ----------------------------------------------------------------------

  void open_window() { top_ = p_.windows.message_window_open(side_); }
  void close_window() { p_.windows.message_window_close(); }

  void draw() {
    Screen& s = p_.screen;
    p_.windows.draw_frame(kLeftColumn, top_, kLeftColumn + kWidth - 1, top_ + kLines - 1);
    if (!text_.empty()) {
      s.set_position(top_ - 1, kLeftColumn + 1);
      s.put_text(std::string_view(text_).substr(0, static_cast<size_t>(kWidth - 2)));
    }
    for (int i = 0; i < kLines; ++i) {
      const Line& line = lines_[static_cast<size_t>(i)];
      const uint8_t attr = i == cursor_ ? attributes_.highlight : attributes_.field;
      s.set_position(top_ + i, kLeftColumn);
      s.set_attributes(line.kind == Line::kBlank ? attributes_.field : attr, kWidth);
      s.repeat_char(' ', kWidth);
      s.set_position(top_ + i, kLeftColumn);
      switch (line.kind) {
        case Line::kStart:
          p_.messages.show_text(kStartOfListText);
          break;
        case Line::kEnd:
          p_.messages.show_text(kEndOfListText);
          break;
        case Line::kRecord:
          s.put_text(line_text(line.record));
          break;
        case Line::kBlank:
          break;
      }
    }
    s.set_position(top_ + cursor_, kLeftColumn);
    s.set_cursor(top_ + cursor_, kLeftColumn);
  }

  std::string line_text(uint32_t number) {
    if (!live(number)) return {};
    const std::vector<uint8_t> record = file().read(number);
    const PanelDefinition& d = open_.definition;
    return list_line(columns_, cap_, kWidth, [&](uint8_t field) -> std::string {
      std::optional<FieldEntry> f = d.field(field);
      if (!f) return {};
      if (f->kind() == kDerivedField) {
        return hooks_.derived_text ? hooks_.derived_text(*f, record) : std::string();
      }
      return list_value_text(p_.storage, d, *f, record, p_.national);
    });
  }

  // ---- Keys -------------------------------------------------------------------------

  std::optional<Choice> loop() {
    int homes = 0;
    for (;;) {
      {
        ReadLock view = reading();
        draw();
      }
      p_.messages.help().topic = kHelpScreen;
      const Key key = p_.keyboard.read_key();
      // Held while the key is carried out, given up before anything that
      // waits for the user.
      std::optional<ReadLock> view = reading();
      if (!key.is_command) {
        // Characters typed ahead join the search text before the list is
        // searched and drawn again.
        for (std::optional<Key> c = key; c; c = p_.keyboard.take_waiting_character()) {
          if (text_.size() < static_cast<size_t>(kMaxSearchLength)) {
            text_ += static_cast<char>(
                p_.collation.upper_char(static_cast<uint8_t>(c->code)));
          }
        }
        search();
        homes = 0;
        continue;
      }
      switch (key.code) {
        case kCmdBackspace:
          if (!text_.empty()) {
            text_.pop_back();
            search();
          } else if (search_field_ > 0) {
            --search_field_;
          }
          break;
        case kCmdTab:
          // The fields so far come from the record at the cursor now; the
          // text typed next is for the following key field.
          if (search_field_ + 1 < static_cast<int>(key_fields_.size())) {
            ++search_field_;
            text_.clear();
          }
          break;
        case kCmdUp:
        case kCmdDown:
          if (homes >= 2) {
            move_to_end(key.code == kCmdDown);
          } else if (homes == 1) {
            move_page(key.code == kCmdDown);
          } else {
            move_one(key.code == kCmdDown);
          }
          break;
        case kCmdPageUp:
        case kCmdPageDown:
          move_page(key.code == kCmdPageDown);
          break;
        case kCmdHome:
          homes = std::min(homes + 1, 2);
          continue;
        case kCmdLeft:
        case kCmdRight:
          view.reset();
          close_window();
          if (hooks_.show_whole) hooks_.show_whole(cursor_record());
          open_window();
          break;
        case kCmdEnter:
          return Choice{cursor_record(), std::move(*view)};
        case kCmdEscape:
        case kCmdHelp:
        case kCmdExit:
          return std::nullopt;
        case kCmdDel:
        case kCmdDelete:
          if (!delete_at_cursor(view)) return std::nullopt;
          break;
        case kCmdDial:
          if (hooks_.dial) {
            view.reset();
            hooks_.dial(top_ + cursor_, kLeftColumn, shown_widths());
            open_window();  // the dialling's messages took the window's place
          }
          break;
        default:
          break;
      }
      homes = 0;
    }
  }

  // The widths the cursor line's fields take on the screen, up to the
  // window's right edge; link markers take none.
  std::vector<int32_t> shown_widths() const {
    std::vector<int32_t> widths;
    int used = 0;
    for (const ListColumn& c : columns_) {
      if (c.width == 0) continue;
      if (!widths.empty()) ++used;  // the blank between two fields
      const int w = std::min(shown_width(c, cap_), kWidth - used);
      if (w <= 0) break;
      widths.push_back(w);
      used += w;
    }
    return widths;
  }

  // False when the list has nothing left to show.
  bool delete_at_cursor(std::optional<ReadLock>& view) {
    if (!hooks_.delete_record) return true;
    for (int i = 0; i < kLines; ++i) {
      if (i != cursor_) lines_[static_cast<size_t>(i)] = Line{};
    }
    draw();
    close_window();
    const KeyBuffer chosen = cursor_key_;
    view.reset();
    const bool yes = p_.dialogs.ask_yes_no(kDeleteRecordScreen);
    view.emplace(reading());
    std::optional<uint32_t> next;
    if (yes && chosen.length > 0 && indexes().engine().root() != 0) {
      // The record the user said yes to, found again by its key: another
      // station's deletion may have moved another one into its slot.
      const IndexResult r = indexes().engine().index_find(chosen);
      if (r.found && live(r.record)) next = hooks_.delete_record(r.record);
    }
    // The deletion worked in the panel's own index, and the records after
    // the deleted one may have moved to other slots: the list goes on in
    // its own index from the deleted record's key.
    indexes().select(layout_.index);
    std::optional<uint32_t> at;
    if (next) {
      const IndexResult r =
          indexes().engine().root() != 0 ? indexes().engine().index_seek(chosen) : IndexResult{};
      if (r.found && in_range(r.record)) at = r.record;
    } else if (in_range(cursor_record())) {
      at = cursor_record();
    }
    if (!at) at = end_record(true);
    if (!at) return false;
    open_window();
    fill_around(*at);
    return true;
  }

  const Parts& p_;
  OpenPanel& open_;
  const ListLayout& layout_;
  const Hooks& hooks_;
  WindowSide side_;
  std::vector<ListColumn> columns_;
  int cap_ = 0;
  PanelAttributes attributes_;
  std::vector<uint8_t> key_fields_;
  int search_field_ = 0;
  std::string text_;
  // The key of the record at the cursor, to find it again.
  KeyBuffer cursor_key_;
  // The locks' count of changes seen when the lines were filled.
  std::optional<uint64_t> seen_changes_;
  std::array<Line, kLines> lines_{};
  int cursor_ = kCursorLine;
  int top_ = 0;
};

std::optional<ListWindow::Choice> ListWindow::run(OpenPanel& p, const ListLayout& layout,
                                                  int search_field, uint32_t start,
                                                  WindowSide side, const Hooks& hooks) {
  Session session(p_, p, layout, search_field, side, hooks);
  return session.run(start);
}

}  // namespace zq
