#include "reports/report_list.h"

#include <algorithm>

#include "console/commands.h"
#include "editor/calculated_value.h"
#include "reports/merge_form_builder.h"
#include "storage/structure_writable.h"

namespace zq {
namespace {

// Holds the write and structure locks for one change of the structure
// file.
class StructureHold {
 public:
  explicit StructureHold(DatabaseLocks& locks) : locks_(locks) {
    write_ = locks_.lock_write() != DatabaseLocks::kNotLocked;
    structure_ = write_ && locks_.lock_structure();
  }
  ~StructureHold() {
    if (structure_) locks_.unlock_structure();
    if (write_) locks_.unlock_write();
  }
  StructureHold(const StructureHold&) = delete;
  StructureHold& operator=(const StructureHold&) = delete;
  bool held() const { return structure_; }

 private:
  DatabaseLocks& locks_;
  bool write_ = false;
  bool structure_ = false;
};

}  // namespace

bool ReportList::may_change() const {
  return structure_writable(p_.storage, p_.read_only);
}

void ReportList::flush() { p_.storage.files().flush(kStructureFileNumber); }

void ReportList::draw(int count, int selected, int first_shown) {
  Screen& s = p_.screen;
  ReportStore reports = store();
  s.clear_window(0, kFirstRow, Screen::kLastColumn, kFirstRow + kRows - 1,
                 s.attributes().normal);
  for (int i = 0; i < kRows && first_shown + i < count; ++i) {
    const int n = first_shown + i + 1;
    s.set_position(kFirstRow + i, 1);
    s.put_text(std::string_view(reports.name_of(n)).substr(0, kNameWidth - 1));
    if (const int panel = reports.panel_of(n); panel != 0) {
      s.set_position(kFirstRow + i, kPanelColumn);
      s.put_text("P" + std::to_string(panel));
    }
    if (first_shown + i == selected) {
      s.set_position(kFirstRow + i, 0);
      s.set_attributes(s.attributes().input, Screen::kColumns);
    }
  }
  s.set_position(kFirstRow + selected - first_shown, 1);
  s.show_cursor();
}

void ReportList::delete_report(int number) {
  ReportStore reports = store();
  if (number == 1) {
    p_.keyboard.error_signal();
    return;
  }
  if (reports.use_count() != 0) {
    p_.messages.message_and_wait(kReportOpenText);
    p_.windows.message_window_close();
    return;
  }
  if (!p_.dialogs.ask_yes_no(kDeleteScreen)) {
    p_.windows.message_window_close();
    return;
  }
  p_.windows.message_window_close();
  StructureHold hold(p_.storage.locks());
  if (!hold.held()) return;
  reports.remove(number);
  flush();
}

int ReportList::list(int panel, int start, bool offer_changes) {
  int selected = std::max(0, start - 1);
  int first_shown = 0;
  for (;;) {
    const int count = store().count();
    if (count == 0) {
      if (!may_change()) return 0;
      {
        const DefinitionChange change(p_.access);
        if (!change.allowed()) return 0;
      }
      create_and_open(panel);
      leave();
      continue;
    }
    selected = std::clamp(selected, 0, count - 1);
    first_shown = std::clamp(first_shown, std::max(0, selected - kRows + 1), selected);
    p_.windows.clear_screen();
    p_.messages.message_keep_cursor(kListScreen, WindowSide::kTop);
    draw(count, selected, first_shown);
    const Key key = p_.keyboard.read_key();
    if (key.is(kCmdEnter) || key.is(kCmdTab)) return selected + 1;
    if (key.is(kCmdEscape) || key.is(kCmdHelp) || key.is(kCmdExit)) return 0;
    const bool changes = offer_changes && may_change();
    if (changes && key.is(kCmdIns)) {
      const DefinitionChange change(p_.access);
      if (!change.allowed()) continue;
      ReportStore reports = store();
      StructureHold hold(p_.storage.locks());
      if (hold.held()) {
        selected = reports.create(panel) - 1;
        flush();
      }
      continue;
    }
    if (changes && (key.is(kSaveCommand) || key.is_char('R') || key.is_char('r'))) {
      const DefinitionChange change(p_.access);
      if (change.allowed()) save();
      continue;
    }
    if (key.is_char('B') || key.is_char('b')) {
      edit_body(selected + 1);
      continue;
    }
    if (changes && key.is(kCmdDel)) {
      const DefinitionChange change(p_.access);
      if (change.allowed()) delete_report(selected + 1);
      continue;
    }
    if (!key.is_command) continue;
    switch (key.code) {
      case kCmdUp:
        selected = std::max(0, selected - 1);
        break;
      case kCmdDown:
        selected = std::min(count - 1, selected + 1);
        break;
      case kCmdPageUp:
        selected = std::max(0, selected - kRows);
        first_shown = std::max(0, first_shown - kRows);
        break;
      case kCmdPageDown:
        selected = std::min(count - 1, selected + kRows);
        first_shown = std::min(std::max(0, count - kRows), first_shown + kRows);
        break;
      case kCmdHome:
        selected = 0;
        break;
      case kCmdEnd:
        selected = count - 1;
        break;
      case kCmdNone:
        break;
      default:
        p_.keyboard.error_signal();
        break;
    }
  }
}

void ReportList::load(int number) {
  working_ = store().load(number);
  current_ = number;
}

void ReportList::save() {
  if (!working_ || current_ == 0 || !may_change()) return;
  const bool had_changes = working_->changed;
  if (!store_working_copy(false) && had_changes) {
    // The user chose to discard the changes: the copy is the stored
    // report again.
    load(current_);
  }
}

bool ReportList::store_working_copy(bool count_out) {
  for (;;) {
    {
      StructureHold hold(p_.storage.locks());
      if (hold.held()) {
        ReportStore reports = store();
        if (working_ && working_->changed) reports.save(current_, *working_);
        if (count_out && counted_in_) {
          reports.set_use_count(std::max(0, reports.use_count() - 1));
          counted_in_ = false;
        }
        flush();
        return true;
      }
    }
    // Refused with the locks released: nothing typed goes unasked.
    if (!working_ || !working_->changed) return false;
    int choice = 0;
    while (choice == 0) choice = p_.dialogs.ask_digit(kNotSavedScreen, 3);
    p_.windows.message_window_close();
    if (choice == 2) return false;
  }
}

void ReportList::open(int number, int panel) {
  if (number == 0) {
    current_ = 0;
    working_.reset();
    return;
  }
  StructureHold hold(p_.storage.locks());
  load(number);
  counted_in_ = false;
  if (panel != 0 && !working_->selection.empty() &&
      p_.options.host().selection_panel(working_->selection) != panel) {
    working_->selection.clear();
    ReportDefinition& d = working_->definition;
    d.set_destination_flags(d.destination_flags() & ~ReportDefinition::kUseSelection);
    working_->changed = true;
  }
  if (!may_change() || !hold.held()) return;
  ReportStore reports = store();
  reports.set_use_count(std::min(255, reports.use_count() + 1));
  flush();
  counted_in_ = true;
}

int ReportList::create_and_open(int panel) {
  int number = 0;
  {
    StructureHold hold(p_.storage.locks());
    if (!hold.held()) return 0;
    number = store().create(panel);
    flush();
  }
  open(number);
  return number;
}

void ReportList::leave() {
  if (current_ == 0) return;
  if (may_change()) {
    // A changed copy is a definition change: refused, the change is dropped.
    std::optional<DefinitionChange> change;
    if (working_ && working_->changed) {
      change.emplace(p_.access);
      if (!change->allowed()) working_->changed = false;
    }
    (void)store_working_copy(true);
  }
  current_ = 0;
  working_.reset();
  counted_in_ = false;
}

void ReportList::release_loaded() {
  if (counted_in_) return;
  working_.reset();
  current_ = 0;
}

void ReportList::reset_use_count() {
  if (!may_change()) return;
  ReportStore reports = store();
  if (reports.use_count() == 0) return;
  StructureHold hold(p_.storage.locks());
  if (!hold.held()) return;
  reports.set_use_count(0);
  flush();
}

void ReportList::edit_body(int number) {
  // Opening the body for change is a definition change: the master
  // password is asked now, not when the edited body would be stored, and
  // the structure lock is held while it is edited. Refused, the body is
  // only shown.
  std::optional<DefinitionChange> change;
  if (may_change()) change.emplace(p_.access);
  const bool editable = change && change->allowed();
  open(number);
  if (!working_) return;
  // The edited text is saved into this station's scratch store and taken
  // from there into the working copy; the report's stored body changes
  // only when leave() stores the copy.
  ObjectStore& scratch = p_.storage.record_store();
  if (scratch.file().count < ObjectStore::kFirstBlock) scratch.initialize();
  // After a calculated value is written the body is edited again from a
  // scratch copy, freed once read.
  uint32_t again = 0;
  uint16_t start = 0;
  for (;;) {
    EditRequest r =
        text_request(scratch, Screen::kRows - 2, working_->definition.panel());
    r.text = again != 0 ? again : working_->definition.body_item();
    r.source = again != 0 ? &scratch : &p_.storage.structure_store();
    r.no_wrap = true;
    r.editable = editable;
    r.modes.report_mode = true;
    r.modes.start_position = start;
    p_.windows.clear_screen();
    body_open_ = true;
    EditResult e;
    try {
      e = body_editor_.edit(r);
    } catch (...) {
      body_open_ = false;
      throw;
    }
    body_open_ = false;
    if (again != 0) scratch.free(again);
    again = 0;
    if (e.saved()) {
      working_->body = take_text(scratch, e.new_text);
      working_->changed = true;
    }
    const int variable = body_editor_.calculation_variable();
    if (!e.saved() || variable == 0) break;
    // The menu placed a calculated value with no source: it is written
    // now, and the body comes back with the cursor on it.
    const std::optional<std::vector<uint8_t>> written =
        write_calculation(scratch, working_->definition.panel(), 0);
    const std::optional<uint16_t> at =
        complete_calculation(working_->body, static_cast<uint8_t>(variable), written);
    start = at.value_or(0);
    if (working_->body.empty()) break;
    again = scratch.store(working_->body);
  }
  leave();
}

void ReportList::build_merge_form() {
  if (!working_ || !may_change()) return;
  // The calculation editor shares the buffer: its source is no body.
  if (text_buffer_.is_open() && !body_open_) return;
  ReportDefinition& d = working_->definition;
  d.set_kind_flags(d.kind_flags() | ReportDefinition::kRawFile);
  d.set_destination_flags(d.destination_flags() | ReportDefinition::kDiskFile);
  working_->changed = true;
  MergeFormBuilder builder(
      {p_.screen, p_.windows, p_.messages, p_.dialogs, editor_host_});
  const uint8_t panel = static_cast<uint8_t>(d.panel());
  if (!body_open_) {
    working_->body = builder.build(working_->body, panel);
    return;
  }
  // The text being edited goes through the scratch store, where the
  // editor saves it, and comes back into the buffer as built.
  ObjectStore& scratch = p_.storage.record_store();
  const std::vector<uint8_t> body =
      builder.build(take_text(scratch, text_buffer_.save()), panel);
  ObjectStore* const target = &scratch;
  text_buffer_.close();
  const uint32_t text = body.empty() ? 0 : scratch.store(body);
  text_buffer_.open(text, target, *target);
  if (text != 0) scratch.free(text);
}

EditRequest ReportList::text_request(ObjectStore& scratch, int height,
                                     int panel) const {
  EditRequest r;
  r.source = &scratch;
  r.target = &scratch;
  r.row = 1;
  r.column = 0;
  r.width = Screen::kColumns;
  r.height = height;
  r.editable = may_change();
  // Report texts take field codes (F4) and blocks that hold them.
  r.modes.report_layout_mode = true;
  r.report_panel = static_cast<uint8_t>(panel);
  r.normal_attribute = p_.screen.attributes().normal;
  r.standard_attribute = p_.screen.attributes().input;
  return r;
}

std::vector<uint8_t> ReportList::take_text(ObjectStore& scratch, uint32_t text) {
  std::vector<uint8_t> bytes;
  if (text != 0) {
    const ObjectBuffer& b = scratch.read(text);
    bytes.assign(b.data().begin(), b.data().end());
    scratch.free(text);
  }
  return bytes;
}

std::optional<std::vector<uint8_t>> ReportList::write_calculation(
    int panel, std::span<const uint8_t> source) {
  ObjectStore& scratch = p_.storage.record_store();
  if (scratch.file().count < ObjectStore::kFirstBlock) scratch.initialize();
  return write_calculation(scratch, panel, source.empty() ? 0 : scratch.store(source));
}

std::optional<std::vector<uint8_t>> ReportList::write_calculation(ObjectStore& scratch,
                                                                  int panel,
                                                                  uint32_t start) {
  // A calculation refused by the compiler is edited again from a scratch
  // copy, freed once read.
  uint32_t again = start;
  for (;;) {
    // The calculation editor: its screen in the lower message window, the
    // long-text editor above it below the status line, where F4 puts field
    // codes of the report's panel into the source.
    p_.windows.clear_screen();
    p_.messages.message_keep_cursor(kCalculationScreen, WindowSide::kBottom);
    // The screen stays as drawn: the editor shows it again in a window of
    // its own after each field code, which puts back what it covered.
    p_.windows.forget();
    EditRequest r = text_request(scratch, kCalculationRows, panel);
    r.text = again;
    const EditResult e = body_editor_.edit(r);
    if (again != 0) scratch.free(again);
    again = 0;
    if (!e.saved()) return std::nullopt;
    std::vector<uint8_t> source = take_text(scratch, e.new_text);
    if (source.empty() || !p_.calculation_compiles || p_.calculation_compiles(source)) {
      return source;
    }
    again = scratch.store(source);
  }
}

int ReportList::choose(int panel) {
  const int chosen = list(panel, 1, false);
  if (chosen != 0) load(chosen);
  return chosen;
}

int ReportList::work_on_reports(int panel) {
  int start = std::max(1, current_);
  for (;;) {
    const int chosen = list(panel, start, true);
    if (chosen == 0) return 0;
    open(chosen, panel);
    const bool run =
        working_ && p_.options.edit(*working_) == ReportOptions::Ending::kRun;
    // The run works from the copy as edited; the report is left (and
    // stored when changed) after it.
    if (run && p_.run) {
      // A run that ends on a numbered error still leaves the report, so
      // that no station sees it open for ever.
      try {
        p_.run(*working_);
      } catch (...) {
        leave();
        throw;
      }
    }
    leave();
    if (!run) return chosen;
    start = chosen;
  }
}

int ReportList::first_of_panel(int panel) {
  ReportStore reports = store();
  const int count = reports.count();
  for (int n = 1; n <= count; ++n) {
    if (reports.panel_of(n) == panel) return n;
  }
  return 0;
}

}  // namespace zq
