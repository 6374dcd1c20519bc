// Record work: the list windows of a panel and of its linked fields
// (result 35 of a field visit).

#include "panels/record_screen.h"

#include <algorithm>

#include "records/field_value.h"
#include "records/link_lookup.h"

namespace zq {

// Limits for a list on a panel that was opened through a link: the link's index and the number of
// leading key parts that st.link_key fixes. An unrestricted panel gets the default. When the panel
// has no such index, r.index keeps its default but r.fixed is still set.
ListRestriction RecordScreen::restriction() {
  PanelState& st = state();
  if (!st.link_restricted) return {};
  ListRestriction r;
  if (std::optional<PanelIndex> index = panel().index(st.link_index)) r.index = index->number;
  r.fixed = typed_key_parts(st.link_key.view());
  return r;
}

// The hooks both lists share. open_own_list() and run_entry_list() add show_behind and show_whole,
// and delete_record where deleting is allowed.
ListWindow::Hooks RecordScreen::list_hooks() {
  ListWindow::Hooks hooks;
  hooks.reload = [this] { select_current(); };
  hooks.derived_text = [this](const FieldEntry& f, std::span<const uint8_t> record) {
    return p_.calculations.derived_display_text({panel(), record}, f);
  };
  hooks.dial = [this](int row, int col, std::span<const int32_t> widths) {
    // Position first, then the widths: a line at row 5, column 2 with widths 8 and 12 is passed as
    // {5, 2, 8, 12}.
    std::vector<int32_t> args{row, col};
    args.insert(args.end(), widths.begin(), widths.end());
    p_.groups.call(kDialListLineFunction, kDialGroup, args);
  };
  return hooks;
}

// Shows a record without moving the panel to it: the record stands in for st.working during the
// drawing, then the working bytes and the mode are put back, so values typed but not yet stored
// survive.
void RecordScreen::draw_behind(std::span<const uint8_t> record) {
  PanelState& st = state();
  const std::vector<uint8_t> kept = st.working;
  st.working.assign(record.begin(), record.end());
  const RecordMode mode = st.mode;
  // Drawn as a stored record: derived values from the record.
  st.mode = RecordMode::kViewing;
  draw_record();
  st.mode = mode;
  st.working = kept;
}

void RecordScreen::open_list(const FieldEntry& field) {
  const bool up_arrow = p_.keyboard.last_scan() == kUpArrowScan;
  // While viewing, the up arrow as last key asks for the panel's own list even on a linked field.
  // In the other modes a link wins whatever the key was.
  if (field.has_link() && !(state().mode == RecordMode::kViewing && up_arrow)) {
    open_linked_list(field);
  } else {
    open_own_list(field);
  }
}

void RecordScreen::open_own_list(const FieldEntry& field) {
  PanelState& st = state();
  const ListRestriction r = restriction();
  std::optional<ListLayout> layout = choose_list_layout(panel(), field, r);
  if (!layout) {
    beep();
    notice(ListWindow::kNothingToListText);
    return;
  }
  const RecordMode mode = st.mode;
  const uint32_t original = st.record;
  KeyBuffer original_key;
  // Taken before the list runs, because show_behind and delete_record can put another record into
  // st.working. Without a record the key stays empty, and its zero length skips the search further
  // down.
  if (original != 0) top_open().indexes->key_of(layout->index, st.working, original_key);
  ListWindow::Hooks hooks = list_hooks();
  hooks.show_behind = [&](uint32_t n) {
    // While viewing, the panel itself may move along with the list. In the other modes st.working
    // holds unsaved input, so the listed record is drawn by draw_behind() instead.
    if (mode == RecordMode::kViewing) {
      show_record(n);
      draw_record();
    } else {
      draw_behind(top_open().file->read(n));
    }
  };
  hooks.show_whole = [&](uint32_t n) {
    {
      // The inner block ends the read lock before the wait for a key, so it is not held while the
      // user looks at the record.
      ReadLock view = reading();
      draw_behind(top_open().file->read(n));
    }
    p_.keyboard.wait_any_key();
  };
  if (mode == RecordMode::kViewing && !p_.read_only) {
    hooks.delete_record = [&](uint32_t n) -> std::optional<uint32_t> {
      // delete_listed_record() takes no record number, so the panel's state is first set to the
      // listed record, number and bytes together.
      st.record = n;
      {
        ReadLock view = reading();
        st.working = top_open().file->read(n);
      }
      return delete_listed_record();
    };
  }
  const FieldDescriptor desc = *panel().descriptor(field);
  const int row = panel().origin_row() + desc.row;
  // The window avoids the field where it can. A panel starting at row 10 with the field at its row
  // 3 gives row 13 and the top side; one starting at row 2 gets the bottom side even for a field
  // on row 14.
  const WindowSide side = row <= 8 || panel().origin_row() < 9 ? WindowSide::kBottom : WindowSide::kTop;
  const uint32_t start = mode == RecordMode::kEntering ? 0 : st.record;
  std::optional<ListWindow::Choice> chosen =
      list_.run(top_open(), *layout, r.fixed, start, side, hooks);
  ReadLock view = reading();
  select_current();
  // A choice moves the panel only while viewing; otherwise the record being worked on stays.
  if (mode == RecordMode::kViewing) {
    if (chosen) {
      show_record(chosen->record);
    } else {
      // The record of before, found by its key (deletions renumber).
      IndexResult back;
      if (original_key.length > 0 && top_open().indexes->select(layout->index)) {
        // An index without a root is not searched and counts as not found. The search runs on the
        // layout's index, so the panel's current index is selected again before anything is shown.
        back = top_open().indexes->engine().root() ? top_open().indexes->engine().index_find(original_key)
                                                   : IndexResult{};
        top_open().indexes->select(st.current_index);
      }
      if (back.found) show_record(back.record);
    }
  }
  st.redraw = true;
}

// Opens the link's target panel on its list. There run_entry_list() leaves the key of the chosen
// record in chosen_, which is therefore cleared before open_panel() and read after it. Both keys
// are built from st.working, so input not yet stored counts.
void RecordScreen::open_linked_list(const FieldEntry& field) {
  std::optional<LinkDefinition> link = link_to_open(field);
  if (!link) return;
  PanelState& st = state();
  const KeyBuffer search = link_key(p_.storage, p_.collation, panel(), *link, st.working);
  const KeyBuffer typed = link_key(p_.storage, p_.collation, panel(), *link, st.working, true);
  const int caller_field = st.field;
  const bool marker = field.kind() == kLinkMarker;
  // A link marker holds no value to fill, so it does not count as editing even in an edited
  // record, and nothing is taken back for it.
  const bool editing = !marker && (st.mode == RecordMode::kEditing || st.mode == RecordMode::kEntering);
  chosen_.reset();
  open_panel(link->target_panel, link->start_field,
             marker ? kMarkerListMode : editing ? kLookupListMode : kBrowseListMode, &typed,
             &search, link->index);
  state().field = caller_field;
  state().redraw = true;
  if (editing && chosen_) take_linked_values(*link, *chosen_);
}

void RecordScreen::run_entry_list() {
  PanelState& st = state();
  // The top panel is at depth() - 1 and its caller one below. With a single open panel this gives
  // -1, and there is no list to run.
  const int caller_index = depth() - 2;
  if (caller_index < 0) return;
  // The linking field of the caller: its link and its column list.
  OpenPanel& caller = open_.at(caller_index);
  const std::vector<FieldEntry> caller_fields = caller.definition.fields();
  // Keeps the caller's field position inside its table: position 5 in a table of 3 fields becomes
  // 2.
  const FieldEntry& here = caller_fields[static_cast<size_t>(std::clamp(
      caller.state.field, 0, static_cast<int>(caller_fields.size()) - 1))];
  std::optional<LinkDefinition> link = caller.definition.link(here);
  if (!link) return;
  std::vector<uint8_t> columns;
  if (auto c = caller.definition.property(here, kLinkSearchProperty)) columns.assign(c->begin(), c->end());
  // The key fields the restriction fixes are the same on every line.
  const int fixed = st.link_restricted ? static_cast<int>(link->key_fields.size()) : 0;
  std::optional<ListLayout> layout = linked_list_layout(panel(), *link, columns, fixed);
  // The caller's mode decides, not this panel's: a list opened to fill a field offers no deletion.
  const bool lookup = caller.state.mode == RecordMode::kEditing || caller.state.mode == RecordMode::kEntering;
  if (!layout) {
    beep();
    notice(ListWindow::kNothingToListText);
    st.leave = true;
    return;
  }
  draw_all();
  ListWindow::Hooks hooks = list_hooks();
  hooks.show_behind = [&](uint32_t n) {
    // Unlike in open_own_list(), the panel can simply move to each listed record, as it was opened
    // for this list and holds no input.
    show_record(n);
    draw_record();
  };
  hooks.show_whole = [&](uint32_t n) {
    {
      ReadLock view = reading();
      show_record(n);
      draw_record();
    }
    p_.keyboard.wait_any_key();
  };
  if (!lookup && !p_.read_only) {
    hooks.delete_record = [&](uint32_t n) -> std::optional<uint32_t> {
      show_record(n);
      return delete_listed_record();
    };
  }
  const FieldDescriptor desc = *caller.definition.descriptor(here);
  const int row = caller.definition.origin_row() + desc.row;
  const WindowSide side = row <= 8 ? WindowSide::kBottom : WindowSide::kTop;
  // The fixed parts already went into linked_list_layout(), so run() gets 0 here.
  std::optional<ListWindow::Choice> chosen =
      list_.run(top_open(), *layout, 0, st.record, side, hooks);
  ReadLock view = reading();
  select_current();
  if (chosen) {
    KeyBuffer typed;
    // Built in typed form because take_linked_values() decodes it with decode_typed_key(). If no
    // key can be made, chosen_ stays empty and the caller's fields are left alone.
    if (top_open().indexes->key_of(link->index, top_open().file->read(chosen->record), typed,
                                   KeyForm::kTyped)) {
      chosen_ = typed;
    }
    show_record(chosen->record);
  } else {
    // Leaving the list without a choice also leaves the linked panel.
    st.leave = true;
  }
}

// Decodes the chosen key into a copy of the working record, then stores the key fields that differ
// from it one by one. If the link uses fields 2 and 5 and only 5 changed, store_field_value() runs
// once.
void RecordScreen::take_linked_values(const LinkDefinition& link, const KeyBuffer& chosen) {
  PanelState& st = state();
  std::vector<uint8_t> values = st.working;
  decode_typed_key(panel(), link.key_fields, chosen.view(), values);
  for (uint8_t number : link.key_fields) {
    std::optional<FieldEntry> f = panel().field(number);
    if (!f || !f->is_stored()) continue;
    std::span<const uint8_t> now = field_bytes(*f, std::span<const uint8_t>(values));
    if (std::ranges::equal(now, field_bytes(*f, std::span<const uint8_t>(st.working)))) continue;
    store_field_value(*f, std::vector<uint8_t>(now.begin(), now.end()));
  }
  st.redraw = true;
}

}  // namespace zq
