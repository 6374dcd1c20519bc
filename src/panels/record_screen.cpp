#include "panels/record_screen.h"

#include <algorithm>
#include <utility>

#include "console/commands.h"
#include "platform/control.h"
#include "records/field_value.h"
#include "records/link_lookup.h"
#include "values/date_time_format.h"
#include "values/number_entry.h"
#include "values/number_format.h"

namespace zq {
namespace {

// A command c that ends an editor arrives as the result c + 10; the
// numbers below name the results that act.
constexpr int kCommandResultBase = 10;
int command_result(int command) { return command + kCommandResultBase; }
int command_of_result(int result) { return result - kCommandResultBase; }

// Results of a field visit.
enum Result : int {
  kPreviousField = 0,
  kNextField = 1,
  kNextFieldToo = 3,
  kStay = 8,
  kCancel = 11,
  kStartEditing = 15,
  kDelete = 16,
  kRestoreField = 19,
  kCommit = 20,
  kOpenList = 35,
  kFollowLink = 36,
  kFirstField = 38,
  kPreviousRecord = 39,
  kNextRecord = 40,
  kSpatialBelow = 42,
  kLastRecord = 43,
  kSpatialPrevious = 44,
  kSpatialNext = 46,
  kSpatialFirst = 47,
  kSpatialAbove = 48,
  kFirstRecord = 49,
  kFirstFieldReport = 62,
  kDialField = 69,
};

// Commands that other function groups carry out, with the group of each
// by its role: user menus and dialling (12), help texts (9), utilities
// (2), the panel designer (4), the field designer (10), reports and
// printing (5). The command code is the function number. Until a group
// has the function the key only says so on the status line: the record
// on screen and its edit stay (a numbered call of a missing function,
// from a menu, is error 12 as ever).
struct HandedCommand {
  int command;
  int group;
};
constexpr HandedCommand kHandedCommands[] = {
    {2, 12}, {3, 9}, {8, 2}, {52, 5}, {53, 2}, {54, 5}, {56, 5}, {57, 5}, {60, 10},
};

// The result an editor ends with for a command.
int result_of_command(uint16_t c, bool changed) {
  switch (c) {
    case kCmdEscape: return changed ? kStay : kPreviousField;
    case kCmdEnter:
    case kCmdTab: return kNextField;
    case kCmdShiftTab: return kPreviousField;
    case kCmdUp: return kOpenList;
    case kCmdDown: return kFollowLink;
    default: return command_result(c);
  }
}

}  // namespace

RecordScreen::RecordScreen(const Parts& parts)
    : p_(parts),
      recovery_({parts.env, parts.storage, parts.panels, parts.dialogs, parts.groups,
                 parts.read_only, parts.keyboard}),
      open_(parts.storage, parts.panels, parts.collation, parts.read_only),
      changes_({parts.storage, parts.panels, open_, parts.calculations,
                [this](const std::function<void()>& repair) {
                  p_.messages.message_text(kIndexRepairText);
                  repair();
                  p_.windows.message_window_close();
                }}),
      posting_({parts.storage, parts.panels, open_, changes_, parts.calculations, parts.collation,
                [this] { return ask_lock_retry(); },
                [this](OpenPanel& o) { return entry_.store_reached(o); }}),
      entry_({parts.env, parts.storage, parts.panels, open_, parts.collation, parts.calculations,
              changes_, posting_, [this] { return ask_lock_retry(); },
              [this](OpenPanel&, const EntryResult& refusal) { answer_refusal(refusal); }}),
      list_({parts.screen, parts.windows, parts.keyboard, parts.messages, parts.dialogs,
             parts.storage, parts.collation, parts.national}),
      link_windows_({parts.screen, parts.windows, parts.storage, parts.panels, parts.collation,
                     parts.national, parts.read_only}) {
}

RecordScreen::~RecordScreen() = default;

void RecordScreen::notice(int text) { p_.messages.message_and_wait(text); }

void RecordScreen::show_duplicate() {
  p_.messages.message(kDuplicateKeyScreen);
  p_.screen.put_text(" " + std::to_string(state().panel));
  p_.keyboard.wait_any_key();
  p_.windows.message_window_close();
}

ReadLock RecordScreen::reading() {
  ReadLock lock(p_.storage.locks());
  if (!open_.empty() && p_.storage.locks().changes_seen() != selected_at_changes_) select_current();
  return lock;
}

void RecordScreen::select_current() {
  ReadLock view(p_.storage.locks());
  selected_at_changes_ = p_.storage.locks().changes_seen();
  const PanelDefinition& d = p_.panels.select(state().panel);
  top_open().definition = d;
  top_open().indexes->use(d, *top_open().file);
  top_open().indexes->select(state().current_index);
  // A panel whose window starts in the upper half gets its message boxes
  // below it, one in the lower half above it.
  p_.windows.set_panel_side(d.origin_row() < kUpperHalfRows ? WindowSide::kBottom
                                                             : WindowSide::kTop);
}

// ---- Opening and the field loop -------------------------------------------------

int RecordScreen::open_panel(int panel_number, int start_field, int requested_mode,
                             const KeyBuffer* link_key, const KeyBuffer* link_search,
                             int link_index) {
  if (depth() >= kMaxOpenPanels) {
    notice(kTooManyPanelsText);
    return 0;
  }
  const int depth_before = depth();
  PanelDefinition definition = p_.panels.select(panel_number);
  if (!(definition.flags() & PanelDefinition::kLaidOut)) {
    if (p_.groups.has(4, 3)) p_.groups.call(3, 4);
    definition = p_.panels.select(panel_number);
    if (!(definition.flags() & PanelDefinition::kLaidOut)) return 0;
  }
  if (!recovery_.ready(definition)) return 0;
  OpenPanel& open = open_.push(definition, link_index);
  PanelState& st = open.state;
  st.through_link = link_search != nullptr;
  if (link_key) st.link_key = *link_key;
  if (link_search) st.link_search = *link_search;
  const bool list_entry = requested_mode == kBrowseListMode || requested_mode == kLookupListMode ||
                          requested_mode == kMarkerListMode;
  // A list of a linked field offers every record, from the linked one on;
  // a marker's list only the records it leads to.
  st.link_restricted = (!list_entry || requested_mode == kMarkerListMode) &&
                       link_search != nullptr && link_search->length > 0;
  st.link_index = link_index;

  if (requested_mode == 3) {
    start_new_record();
  } else if (list_entry) {
    ReadLock view = reading();
    IndexResult r = link_search ? top_open().indexes->find_prefix(*link_search) : IndexResult{};
    if (r.found) {
      show_record(r.record);
    } else {
      show_first_record();
    }
  } else if (start_key_) {
    const KeyBuffer key = *start_key_;
    start_key_.reset();
    std::optional<uint32_t> found;
    {
      ReadLock view = reading();
      if (IndexResult r = top_open().indexes->find_prefix(key); r.found) found = r.record;
    }
    if (!found) {
      open_.pop();
      if (open_.empty()) p_.windows.set_panel_side(WindowSide::kNone);
      return kStartKeyNotFound;
    }
    show_record(*found);
  } else {
    show_first_record();
    if (state().through_link && !state().has_record && panel().index(link_index)) {
      fill_link_key();  // the new record typed here will have it
      draw_all();
      notice(kLinkFoundNothingText);
    }
  }
  if (start_field != 0) go_to_field(start_field);
  if (list_entry) {
    chosen_.reset();
    run_entry_list();
    if (requested_mode == kLookupListMode) state().leave = true;
  }
  run_field_loop();

  open_.pop();
  if (depth() != depth_before) error_abort(kStackError);
  if (design_scan_ != 0) {
    // The panel was left for the designer, which works on it closed; it
    // opens again with what was designed.
    const int32_t scan = std::exchange(design_scan_, 0);
    p_.groups.call(kDesignFunction, kDesignGroup, {scan, panel_number, design_field_});
    return open_panel(panel_number, 0, 0, link_key, link_search, link_index);
  }
  if (open_.empty()) p_.windows.set_panel_side(WindowSide::kNone);
  if (!open_.empty()) {
    select_current();
    PanelState& caller = state();
    // Stores made meanwhile (postings, deletions) may have changed the
    // record this panel shows.
    if (caller.mode == RecordMode::kViewing && caller.record != 0) show_record(caller.record);
    caller.redraw = true;
  }
  return 0;
}

void RecordScreen::run_field_loop() {
  // What one key does, from its move to the drawing that shows where it
  // led, reads under one hold of the shared lock (one cycle per key); the
  // lock is never held while a key is awaited.
  ReadLock view;
  while (!state().leave) {
    if (!view.held()) view = reading();
    select_current();
    if (state().redraw) draw_all();
    if (state().pending_screen == kDuplicateKeyScreen) {
      state().pending_screen = 0;
      view.release();
      show_duplicate();
    }
    view.release();
    const std::vector<FieldEntry> fields = panel().fields();
    if (fields.empty()) {
      p_.messages.message_and_wait(kNoFieldsText);
      return;
    }
    PanelState& st = state();
    st.field = std::clamp(st.field, 0, static_cast<int>(fields.size()) - 1);
    // Fields passed over in the direction of travel.
    int tries = 0;
    while (tries < static_cast<int>(fields.size())) {
      const FieldEntry& f = fields[static_cast<size_t>(st.field)];
      const bool protected_field = f.kind() == kDerivedField || f.is_protected();
      if (!f.is_hidden() && !(protected_field && !f.has_link())) break;
      move_field(st.direction);
      ++tries;
    }
    const int result = visit_field(fields[static_cast<size_t>(st.field)]);
    if (only_moves(result)) view = reading();
    act(result, view);
  }
}

bool RecordScreen::only_moves(int result) {
  switch (result) {
    case kPreviousRecord:
    case kNextRecord:
    case kLastRecord:
    case kFirstRecord:
    case kPreviousField:
    case kFirstField:
    case kStay:
    case kSpatialBelow:
    case kSpatialPrevious:
    case kSpatialNext:
    case kSpatialFirst:
    case kSpatialAbove:
      return true;
    case kNextField:
    case kNextFieldToo:
      // Only viewing: no store on the last field.
      return state().mode == RecordMode::kViewing;
    default:
      return false;
  }
}

void RecordScreen::draw_all() {
  PanelState& st = state();
  st.redraw = false;
  // Whatever window was open is gone with the cleared screen (a window
  // left open would put back its old rows when the next one opens).
  p_.windows.forget();
  p_.windows.clear_screen();
  draw_record();
}

void RecordScreen::draw_record() {
  ReadLock view = reading();
  PanelState& st = state();
  const FieldCalculations::Record shown = shown_record();
  PanelDrawing d{p_.screen,
                 p_.text,
                 p_.windows,
                 p_.national,
                 [this](uint32_t pointer) {
                   const ObjectBuffer& b = p_.storage.structure_store().read(pointer);
                   return std::vector<uint8_t>(b.data().begin(), b.data().end());
                 },
                 [this](uint32_t pointer) {
                   std::span<const uint8_t> t = stored_long_text(p_.storage, pointer);
                   return std::vector<uint8_t>(t.begin(), t.end());
                 },
                 [&](const FieldEntry& f) { return p_.calculations.derived_display_text(shown, f); }};
  draw_panel(d, panel(), st.working);
  link_windows_.draw(panel(), st.working);
}

FieldCalculations::Record RecordScreen::shown_record() {
  const PanelState& st = state();
  return {panel(), st.working, st.mode == RecordMode::kViewing ? st.record : 0};
}

void RecordScreen::show_status() {
  PanelState& st = state();
  // Found by a lock while the database was open (another station left
  // it): told on the status line, the work goes on.
  if (changes_.take_journal_refusal()) st.pending_message = kJournalSetAsideText;
  const int text = st.pending_message != 0
                       ? st.pending_message
                       : kFirstModeText + 2 * static_cast<int>(st.mode) + (st.through_link ? 1 : 0);
  st.pending_message = 0;
  const int saved = p_.screen.write_offset();
  p_.screen.set_position(0, 0);
  p_.messages.show_text_padded(text, 46);
  p_.screen.set_write_offset(saved);
}

// ---- Visiting a field -------------------------------------------------------------

int RecordScreen::read_marker_key() {
  // A marker holds no value: every command means what it means at the
  // end of an editor with nothing typed.
  const Key key = p_.keyboard.read_key();
  if (!key.is_command) return kStay;
  if (key.code == kCmdNone) return kStay;
  return result_of_command(key.code, /*changed=*/false);
}

int RecordScreen::edit_text(const FieldEntry& field, std::vector<uint8_t>& value, bool& changed) {
  const FieldDescriptor d = *panel().descriptor(field);
  const Picture picture = field_picture(panel(), field, p_.national);
  LineEditOptions options;
  options.right_aligned = d.flags & FieldDescriptor::kRightAligned;
  options.auto_advance = (d.flags & FieldDescriptor::kAutoAdvance) && state().mode != RecordMode::kViewing;
  const bool saved_upper = p_.keyboard.upper_case_input;
  if (picture.letter == 'U') p_.keyboard.upper_case_input = true;
  const int width = std::min(static_cast<int>(value.size()), Screen::kColumns -
                                                                  (panel().origin_col() + d.col));
  const int result = p_.dialogs.run_line_editor(std::span<uint8_t>(value.data(), static_cast<size_t>(std::max(width, 1))),
                                                panel().origin_row() + d.row, panel().origin_col() + d.col,
                                                options, &changed);
  p_.keyboard.upper_case_input = saved_upper;
  return result;
}

int RecordScreen::edit_number(const FieldEntry& field, std::vector<uint8_t>& value, bool& changed) {
  const FieldDescriptor d = *panel().descriptor(field);
  const Picture picture = field_picture(panel(), field, p_.national);
  std::vector<uint8_t> record = state().working;
  NumberEntry entry(picture, field_decimal(field, record));
  const int row = panel().origin_row() + d.row, col = panel().origin_col() + d.col;
  for (;;) {
    p_.screen.set_position(row, col);
    p_.screen.put_text(entry.text());
    p_.screen.set_position(row, col + std::min(entry.cursor(), picture.width));
    p_.screen.set_cursor(row, col + std::min(entry.cursor(), Screen::kLastColumn - col));
    const Key key = p_.keyboard.read_key();
    const EntryKey k = key.is_command ? EntryKey::command(static_cast<uint8_t>(key.code))
                                      : EntryKey::character(static_cast<uint8_t>(key.code));
    if (entry.press(k) == NumberEntry::Outcome::kRefused) beep();
    if (entry.done()) {
      changed = entry.changed();
      if (changed) {
        set_field_decimal(field, record, entry.value());
        const std::span<const uint8_t> b = field_bytes(field, std::span<const uint8_t>(record));
        value.assign(b.begin(), b.end());
      }
      return result_of_command(entry.end_command(), changed);
    }
  }
}

int RecordScreen::edit_date_time(const FieldEntry& field, std::vector<uint8_t>& value, bool& changed) {
  const FieldDescriptor d = *panel().descriptor(field);
  const Picture picture = field_picture(panel(), field, p_.national);
  std::string text = field_display_text(panel(), field, state().working, p_.national);
  LineEditOptions options;
  for (;;) {
    std::vector<uint8_t> buffer(text.begin(), text.end());
    bool typed = false;
    const int result = p_.dialogs.run_line_editor(buffer, panel().origin_row() + d.row,
                                                  panel().origin_col() + d.col, options, &typed);
    if (!typed || result == kStay) {
      changed = false;
      return result;
    }
    std::optional<uint32_t> v = parse_date_time(std::string(buffer.begin(), buffer.end()), picture,
                                                field_year_window(panel(), field));
    if (!v) {
      // The text stays as typed, to be corrected; it counts as a change,
      // so that Esc gives the stored value back and stays on the field.
      beep();
      state().pending_message = kValidationFailedText;
      show_status();
      options.pre_changed = true;
      text.assign(buffer.begin(), buffer.end());
      continue;
    }
    std::vector<uint8_t> record = state().working;
    set_field_integer(field, record, *v);
    const std::span<const uint8_t> b = field_bytes(field, std::span<const uint8_t>(record));
    value.assign(b.begin(), b.end());
    changed = true;
    return result;
  }
}

int RecordScreen::visit_field(const FieldEntry& field) {
  PanelState& st = state();
  const PanelAttributes a = panel_attributes(panel(), false);
  PanelDrawing d{p_.screen, p_.text, p_.windows, p_.national, {},
                 [this](uint32_t pointer) {
                   std::span<const uint8_t> t = stored_long_text(p_.storage, pointer);
                   return std::vector<uint8_t>(t.begin(), t.end());
                 },
                 [this](const FieldEntry& f) {
                   return p_.calculations.derived_display_text(shown_record(), f);
                 }};
  draw_field(d, panel(), field, st.working, a.highlight);
  show_status();
  const Picture picture = field_picture(panel(), field, p_.national);
  // F3 from here on shows the field's own help, or that of its kind.
  const std::optional<FieldDescriptor> descriptor = panel().descriptor(field);
  p_.messages.help().enter_field(descriptor ? descriptor->text : 0,
                                 static_cast<int>(picture.kind));
  int result;
  bool changed = false;
  std::span<const uint8_t> current = field_bytes(field, std::span<const uint8_t>(st.working));
  std::vector<uint8_t> value(current.begin(), current.end());
  if (field.is_long_text()) {
    result = edit_long_text(field, value, changed);
  } else if (field.kind() == kLinkMarker || field.kind() == kDerivedField) {
    // No value edited here.
    const FieldDescriptor desc = *panel().descriptor(field);
    p_.screen.set_position(panel().origin_row() + desc.row, panel().origin_col() + desc.col);
    p_.screen.show_cursor();
    result = read_marker_key();
  } else if (picture.kind == PictureKind::kDateTime) {
    result = edit_date_time(field, value, changed);
  } else if (picture.is_number() && field.storage_class() != kTextClass) {
    result = edit_number(field, value, changed);
  } else {
    result = edit_text(field, value, changed);
  }
  draw_field(d, panel(), field, state().working, a.field);
  // A long text kept at Esc stays in the field with its change.
  if (!changed || (result == kStay && !field.is_long_text())) {
    return result;
  }
  if (field.is_protected() || field.is_auto_numbered() || p_.read_only) {
    notice(kProtectedFieldText);
    return kStay;
  }
  store_field_value(field, value);
  if (field.is_long_text()) {
    // A text the record did not take (the user declined to edit it) goes
    // back at once; one it took is drawn.
    settle_typed_texts(TypedTexts::kTyped);
    draw_field(d, panel(), field, state().working, a.field);
  }
  if (state().pending_message == kValidationFailedText) return kStay;
  return result;
}

// ---- Acting on results -------------------------------------------------------------

void RecordScreen::move_field(int step) {
  PanelState& st = state();
  const int n = panel().field_count();
  if (n == 0) return;
  st.direction = step < 0 ? -1 : 1;
  st.field = ((st.field + step) % n + n) % n;
}

void RecordScreen::go_to_field(int number) {
  if (std::optional<FieldEntry> f = panel().field(number)) {
    state().field = f->index;
    state().direction = 1;
  }
}

void RecordScreen::move_spatially(int command) {
  const std::vector<FieldEntry> fields = panel().fields();
  int number = fields[static_cast<size_t>(state().field)].number;
  for (int step = 0; step < kSpatialSteps; ++step) {
    std::optional<FieldEntry> f = panel().field(number);
    std::optional<FieldDescriptor> d = f ? panel().descriptor(*f) : std::nullopt;
    if (!d) return;
    int next = 0;
    switch (command) {
      case 32: next = d->below ? d->below : d->next; break;
      case 34: next = d->previous; break;
      case 36: next = d->next; break;
      case 37: next = fields.front().number; break;
      default: next = d->above ? d->above : d->previous; break;
    }
    std::optional<FieldEntry> target = panel().field(next);
    if (!target) return;
    number = next;
    if (!target->is_hidden()) break;
  }
  go_to_field(number);
}

void RecordScreen::act(int result, ReadLock& view) {
  PanelState& st = state();
  const std::vector<FieldEntry> fields = panel().fields();
  const FieldEntry here = fields[static_cast<size_t>(st.field)];
  switch (result) {
    case kPreviousField:
      move_field(-1);
      break;
    case kNextField:
    case kNextFieldToo:
      if (st.mode == RecordMode::kEntering && (panel().flags() & PanelDefinition::kStoreOnLastField) &&
          st.field == static_cast<int>(fields.size()) - 1) {
        if (!commit_record(/*leaving=*/false, &view)) break;
      }
      move_field(+1);
      break;
    case kStay:
      break;
    case kCancel:
      cancel_edit();
      break;
    case kStartEditing:
      if (st.mode == RecordMode::kEditing || st.mode == RecordMode::kEntering || p_.read_only) {
        notice(kCannotChangeText);
      } else if (st.has_record) {
        start_editing();
      } else {
        start_new_record();
      }
      break;
    case kRestoreField:
      if (st.mode == RecordMode::kEditing && here.is_stored()) {
        std::span<const uint8_t> old = field_bytes(here, std::span<const uint8_t>(st.unedited));
        std::span<uint8_t> now = field_bytes(here, std::span<uint8_t>(st.working));
        std::copy(old.begin(), old.end(), now.begin());
        // The value put back is shown, and the fields computed from it.
        recompute_dependents(here);
        draw_record();
      }
      move_field(+1);
      break;
    case kCommit:
      if (st.mode == RecordMode::kViewing) {
        st.leave = true;
      } else {
        commit_record(/*leaving=*/false, &view);
      }
      break;
    case kOpenList:
      open_list(here);
      break;
    case kFollowLink:
      if (here.has_link()) {
        follow_link(here);
      } else {
        // To the next linked field after this one.
        for (size_t i = 1; i <= fields.size(); ++i) {
          const size_t j = (static_cast<size_t>(st.field) + i) % fields.size();
          if (fields[j].has_link() && !fields[j].is_hidden()) {
            st.field = static_cast<int>(j);
            break;
          }
        }
      }
      break;
    case kFirstFieldReport:
      // The report layer takes over from the first field; until it is
      // built the cursor stays where it is.
      if (!can_hand_over(command_of_result(result))) {
        st.pending_message = kNotBuiltText;
        break;
      }
      st.field = 0;
      st.direction = 1;
      hand_over(command_of_result(result));
      break;
    case kFirstField:
      st.field = 0;
      st.direction = 1;
      break;
    case kPreviousRecord:
    case kNextRecord:
      if (st.mode == RecordMode::kViewing) step_record(result == kNextRecord);
      break;
    case kLastRecord:
    case kFirstRecord:
      if (st.mode == RecordMode::kViewing) show_end_record(result == kLastRecord);
      break;
    case kSpatialBelow:
    case kSpatialPrevious:
    case kSpatialNext:
    case kSpatialFirst:
    case kSpatialAbove:
      move_spatially(command_of_result(result));
      break;
    case kDelete:
      delete_command();
      break;
    case kDialField:
      dial_field(here);
      break;
    default:
      hand_over(command_of_result(result));
      break;
  }
}

bool RecordScreen::can_hand_over(int command) const {
  for (const HandedCommand& h : kHandedCommands) {
    if (h.command == command) return p_.groups.has(h.group, h.command);
  }
  return false;
}

void RecordScreen::hand_over(int command) {
  if (command == kDesignCommand && p_.groups.has(kDesignGroup, kDesignFunction)) {
    // Not while a record holds typed changes: they would be lost.
    if (state().mode != RecordMode::kViewing && state().modified.any()) return;
    design_scan_ = p_.keyboard.last_scan();
    const std::vector<FieldEntry> fields = panel().fields();
    const size_t at = static_cast<size_t>(state().field);
    design_field_ = at < fields.size() ? fields[at].number : 0;
    state().leave = true;
    return;
  }
  if (!can_hand_over(command)) {
    state().pending_message = kNotBuiltText;
    return;
  }
  for (const HandedCommand& h : kHandedCommands) {
    if (h.command != command) continue;
    p_.groups.call(h.command, h.group);
    // The command may have stored records (an import, a transaction
    // file): a record on view is read again, an empty view looks anew.
    PanelState& st = state();
    if (st.mode == RecordMode::kViewing) {
      if (st.record != 0) {
        show_record(st.record);
      } else {
        show_first_record();
      }
    }
    st.redraw = true;
    return;
  }
}

void RecordScreen::reset() {
  while (!open_.empty()) open_.pop();
  p_.windows.set_panel_side(WindowSide::kNone);
  chosen_.reset();
}

// ---- Values ---------------------------------------------------------------------------

void RecordScreen::store_field_value(const FieldEntry& field, std::span<const uint8_t> value) {
  PanelState& st = state();
  if (st.mode == RecordMode::kViewing) {
    const uint8_t flags = panel().flags();
    if (!st.has_record) {
      start_new_record();
    } else if (!(flags & PanelDefinition::kTypingChoice)) {
      start_editing();
    } else if (flags & PanelDefinition::kTypingStartsNew) {
      start_new_record();
    } else {
      const int choice = p_.dialogs.ask_digit(kTypingChoiceScreen, 3);
      p_.windows.message_window_close();
      if (choice == 0) {
        state().redraw = true;
        return;
      }
      if (choice == 1) {
        start_new_record();
      } else {
        start_editing();
      }
    }
  }
  std::span<uint8_t> target = field_bytes(field, std::span<uint8_t>(st.working));
  std::copy_n(value.begin(), std::min(value.size(), target.size()), target.begin());
  st.modified.set(field.number);
  recompute_dependents(field);
  if (field.validation_timing() == 4 && !p_.calculations.valid(panel(), field, st.working)) {
    beep();
    st.pending_message = kValidationFailedText;
  }
  draw_record();
}

void RecordScreen::recompute_dependents(const FieldEntry& typed) {
  PanelState& st = state();
  p_.calculations.forget_panel(st.panel);
  panel().for_each_field([&](const FieldEntry& f) {
    if (!f.is_stored() || f.is_auto_numbered() || f.number == typed.number) return;
    const int t = f.timing();
    const bool allowed = (t == 1 && st.mode == RecordMode::kEntering && !st.modified.test(f.number)) ||
                         (t == 2 && st.mode == RecordMode::kEntering) || t == 3;
    if (allowed) p_.calculations.apply_initial_value(panel(), f, st.working, typed.number);
  });
}

void RecordScreen::fill_link_key() {
  PanelState& st = state();
  // The key fields of the link's index receive their parts of the link key.
  if (st.through_link && st.link_key.length > 0) {
    if (std::optional<PanelIndex> index = panel().index(st.link_index)) {
      decode_typed_key(panel(), index->key_fields, st.link_key.view(), st.working);
    }
  }
}

void RecordScreen::start_new_record() {
  if (!p_.access.may_change_data()) return;
  entry_.start_new(top_open(), p_.read_only, [this](std::vector<uint8_t>&) { fill_link_key(); });
  state().redraw = true;
}

void RecordScreen::start_editing() {
  if (!p_.access.may_change_data()) return;
  PanelState& st = state();
  st.unedited = st.working;
  st.modified.reset();
  st.mode = RecordMode::kEditing;
  entry_.calculate(top_open(), 3);
  st.redraw = true;
}

void RecordScreen::cancel_edit() {
  PanelState& st = state();
  if (st.mode != RecordMode::kEditing && st.mode != RecordMode::kEntering) return;
  if (st.modified.any() && !p_.dialogs.ask_yes_no(kDiscardChangesScreen)) return;
  const RecordMode mode = st.mode;
  settle_typed_texts(TypedTexts::kDiscarded);
  st.mode = RecordMode::kViewing;
  st.modified.reset();
  if (mode == RecordMode::kEditing && st.record != 0) {
    show_record(st.record);
  } else {
    show_first_record();
  }
  st.redraw = true;
}

// ---- Storing ---------------------------------------------------------------------------

bool RecordScreen::ask_lock_retry() {
  p_.messages.message_text(kDatabaseLockedText);
  const bool cancel = p_.keyboard.poll_cancel();
  // While the program tries again the message stays, so that the user
  // reads that Esc gives up; the screen drawn after the store replaces it.
  if (cancel) p_.windows.message_window_close();
  return !cancel;
}

bool RecordScreen::commit_record(bool leaving, ReadLock* view_after) {
  PanelState& st = state();
  if (st.mode != RecordMode::kEditing && st.mode != RecordMode::kEntering) return true;
  if (const EntryResult checked = entry_.check(top_open()); !checked.stored()) {
    answer_refusal(checked);
    return false;
  }
  // Leaving a record taken into editing: nothing typed means nothing to
  // store, and nothing to ask.
  if (st.mode == RecordMode::kEditing && leaving &&
      (!st.modified.any() || !p_.dialogs.ask_yes_no(kStoreChangesScreen))) {
    settle_typed_texts(TypedTexts::kDiscarded);
    st.mode = RecordMode::kViewing;
    show_record(st.record);
    return true;
  }
  if (!move_typed_texts()) return false;
  const bool editing = st.mode == RecordMode::kEditing;
  const EntryResult result = editing ? entry_.store_edit(top_open()) : entry_.store_new(top_open());
  if (result.stored()) settle_typed_texts(TypedTexts::kStored);
  if (editing || result.stored()) {
    // One cycle of the read lock for what follows the store, up to the
    // drawing of the field loop when the caller keeps it.
    ReadLock view = reading();
    select_current();
    if (editing && result.stored()) show_record(st.record);
    if (result.stored() && view_after != nullptr) *view_after = std::move(view);
  }
  answer_refusal(result);
  st.redraw = true;
  return result.stored();
}

void RecordScreen::answer_refusal(const EntryResult& refusal) {
  PanelState& st = state();
  // Inside another store (a posting reached this record) the lock stays
  // held: the message waits until the panel is worked in again instead of
  // waiting for a key now.
  const bool now = !changes_.holds_write_lock();
  auto tell = [&](int text) {
    if (now) {
      notice(text);
    } else {
      st.pending_message = text;
    }
  };
  auto point_at = [&](int text) {
    go_to_field(refusal.field);
    st.pending_message = text;
  };
  switch (refusal.outcome) {
    case EntryOutcome::kStored: return;
    case EntryOutcome::kRequiredFieldEmpty: return point_at(kRequiredFieldText);
    case EntryOutcome::kFieldInvalid: return point_at(kValidationFailedText);
    case EntryOutcome::kNoLinkedRecord: return point_at(kNoLinkedRecordText);
    case EntryOutcome::kDiskFull: return tell(kDiskFullText);
    case EntryOutcome::kLockRefused:
      // The write lock refused: the user saw message 98 and gave up.
      if (refusal.field != 0) tell(kDatabaseLockedText);
      return;
    case EntryOutcome::kDuplicateKey:
      if (now) {
        show_duplicate();
      } else {
        st.pending_screen = kDuplicateKeyScreen;
      }
      return;
    case EntryOutcome::kChangedMeanwhile: return tell(kChangedMeanwhileText);
    case EntryOutcome::kRecordGone:
      // Deleted by another station meanwhile: the edit has nothing to
      // change.
      tell(kRecordGoneText);
      settle_typed_texts(TypedTexts::kDiscarded);
      st.mode = RecordMode::kViewing;
      st.modified.reset();
      show_first_record();
      return;
  }
}

// ---- Records in index order ------------------------------------------------------------

bool RecordScreen::record_in_restriction(uint32_t number) {
  PanelState& st = state();
  if (!st.link_restricted) return true;
  KeyBuffer key;
  if (!top_open().indexes->key_of(st.current_index, top_open().file->read(number), key)) return false;
  return starts_with(key.view(), st.link_search.view());
}

void RecordScreen::show_record(uint32_t number) {
  ReadLock view = reading();
  PanelState& st = state();
  OpenPanel& o = top_open();
  if (number == 0 || number > o.file->count()) {
    st.working = empty_record(panel());
    st.record = 0;
    st.has_record = false;
  } else {
    st.working = o.file->read(number);
    st.record = number;
    st.has_record = true;
  }
  st.mode = RecordMode::kViewing;
  st.redraw = true;
}

void RecordScreen::show_first_record() {
  ReadLock view = reading();
  PanelState& st = state();
  PanelIndexes& indexes = *top_open().indexes;
  IndexResult r = st.link_restricted ? indexes.find_prefix(st.link_search) : indexes.first();
  show_record(r.found ? r.record : 0);
}

void RecordScreen::step_record(bool forward) {
  ReadLock view = reading();
  PanelState& st = state();
  PanelIndexes& indexes = *top_open().indexes;
  if (!st.has_record) {
    // From no record: back to the last one.
    if (!forward) show_end_record(true);
    return;
  }
  KeyBuffer key;
  indexes.key_of(st.current_index, st.working, key);
  IndexResult r = forward ? indexes.after(key) : indexes.before(key);
  if (!r.found || r.record == 0 || !record_in_restriction(r.record)) {
    if (forward) {
      // Past the last record (of the link's, too): an empty screen, ready
      // for a new record, with the link's key fields shown filled.
      show_record(0);
      fill_link_key();
    }
    beep();
    return;
  }
  show_record(r.record);
}

void RecordScreen::show_end_record(bool last) {
  ReadLock view = reading();
  PanelState& st = state();
  PanelIndexes& indexes = *top_open().indexes;
  IndexResult r;
  if (st.link_restricted) {
    r = indexes.find_prefix(st.link_search);
    if (last) {
      // The last record that still matches the link key.
      IndexResult at = r;
      while (at.found) {
        IndexResult n = indexes.next();
        if (!n.found || !record_in_restriction(n.record)) break;
        at = n;
      }
      r = at;
    }
  } else {
    r = last ? indexes.last() : indexes.first();
  }
  if (r.found) show_record(r.record);
}

// ---- Links ---------------------------------------------------------------------------------

std::optional<LinkDefinition> RecordScreen::link_to_open(const FieldEntry& field) {
  if (depth() >= kMaxOpenPanels) {
    notice(kTooManyPanelsText);
    return std::nullopt;
  }
  std::optional<LinkDefinition> link = panel().link(field);
  if (!link) {
    notice(kNoLinkText);
    return std::nullopt;
  }
  if (link->style() == LinkDefinition::kNoFollowStyle) return std::nullopt;
  return link;
}

void RecordScreen::follow_link(const FieldEntry& field) {
  std::optional<LinkDefinition> link = link_to_open(field);
  if (!link) return;
  PanelState& st = state();
  if (field.kind() == kLinkMarker && (st.mode == RecordMode::kEditing || st.mode == RecordMode::kEntering)) {
    if (!commit_record(/*leaving=*/true)) return;
  }
  const KeyBuffer search = link_key(p_.storage, p_.collation, panel(), *link, st.working);
  const KeyBuffer typed = link_key(p_.storage, p_.collation, panel(), *link, st.working, true);
  const int caller_field = st.field;
  open_panel(link->target_panel, link->start_field, 0, &typed, &search, link->index);
  state().field = caller_field;
  state().redraw = true;
}

}  // namespace zq
