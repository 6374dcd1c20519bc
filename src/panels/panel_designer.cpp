/*
 * Edits a copy of one panel definition and stores it at the end of the session. The key decides
 * whether design runs the field options, the index dialog or the full editing loop on the copy;
 * leave then tests, compares and commits it. New texts go into the structure file while the
 * session is still running, so freeing follows one rule: an object the stored definition names is
 * freed after the commit, one made and replaced within the session at once. The values design
 * records at its start, first_second_text_ and stored_objects_, tell the two kinds apart.
 */
#include "panels/panel_designer.h"

#include <algorithm>

#include "editor/long_text_editor.h"
#include "editor/text_buffer.h"
#include "panels/designer_editor_host.h"
#include "panels/designer_lines.h"
#include "panels/field_options_menu.h"
#include "panels/index_dialog.h"
#include "panels/link_dialog.h"
#include "panels/panel_drawing.h"
#include "panels/panel_options_menu.h"
#include "panels/progress_line.h"
#include "records/data_file_conversion.h"
#include "records/definition_editor.h"
#include "records/definition_options.h"
#include "records/record_file.h"
#include "records/screen_text_fields.h"
#include "storage/content_stream.h"

namespace zq {
namespace {

// Last column and row of an 80 by 25 screen, counted from 0.
constexpr int kLastColumn = 79;
constexpr int kLastRow = 24;

}  // namespace

// Scan code 0 matches none of the special keys, so design goes on to the full loop.
void PanelDesigner::design_unless_laid_out(int panel) {
  const PanelDefinition& d = p_.panels.select(panel);
  if (d.flags() & PanelDefinition::kLaidOut) return;
  design(panel, 0, 0);
}

// Handles the whole session, including the early exits for read-only and fixed databases. The lock
// object lives until the function returns, so the commit, the freeing and the last flush all
// happen under it.
void PanelDesigner::design(int panel, uint8_t scan, int field) {
  if (p_.read_only) return;
  p_.screen.clear_window(0, 0, kLastColumn, kLastRow);
  if (p_.fixed_database) {
    colours_only(panel, scan);
    return;
  }
  const DefinitionChange change(p_.access);
  if (!change.allowed()) return;
  // A copy, not a reference: it is compared with the design in leave and names the objects to free
  // after the commit, when the store already holds the new definition.
  const PanelDefinition before = p_.panels.existing(panel);
  first_second_text_ = before.u24(PanelDefinition::kSecondTextAt);
  stored_objects_ = FieldOptionsMenu::named_objects(before);
  PanelDefinition design = before;
  // Clears in_design_ on every way out of the function. It is declared after the design, so it is
  // destroyed first and in_design() never hands out a pointer to a dead object.
  struct InDesign {
    const PanelDefinition*& slot;
    ~InDesign() { slot = nullptr; }
  } in_design{in_design_ = &design};
  // The copy starts with the flag clear, so a set flag at the commit does not come from an earlier
  // session. If the stored definition had it set, this alone makes the copy differ from it.
  design.set_flags(
      static_cast<uint8_t>(design.flags() & ~PanelDefinition::kIndexesChanged));
  // The cached form is made again from the new definition.
  design.set_u24(PanelDefinition::kCachedFormAt, 0);
  // Shift+F8 without a field does not stop here: it falls through to the full loop.
  if (scan == kScanShiftF8 && field != 0) {
    // The field options of the record screen's current field, alone.
    field_options(design, field);
  } else if (scan == kScanCtrlF8) {
    IndexDialog dialog({p_.screen, p_.windows, p_.keyboard, p_.messages, p_.dialogs});
    dialog.run(design, has_records(before));
  } else {
    design_loop(design, has_records(before));
  }
  // A false result means that the stored definition is unchanged and still names its objects, so
  // none of them may be freed.
  if (leave(before, design)) {
    // Only now does no stored definition name them.
    if (before.screen_text() != design.screen_text()) free_text(before.screen_text());
    const uint32_t second_text = before.u24(PanelDefinition::kSecondTextAt);
    if (second_text != design.u24(PanelDefinition::kSecondTextAt))
      free_text(second_text);
    free_text(before.u24(PanelDefinition::kCachedFormAt));
    // Objects that both definitions name must survive. With 10 and 20 stored and 20 and 35 in the
    // design, 10 is freed, 20 is kept, and 35 is not looked at because it was not stored before.
    const std::set<uint32_t> kept = FieldOptionsMenu::named_objects(design);
    for (const uint32_t pointer : stored_objects_) {
      if (!kept.contains(pointer)) free_text(pointer);
    }
    // Derived values kept from the old calculations are not this
    // definition's.
    p_.storage.values().remove_panel(panel);
  }
  // Runs even when nothing was committed, after the frees above, so that their changes to the
  // structure file are written too.
  p_.storage.files().flush(kStructureFileNumber);
  p_.panels.select(panel);
  p_.screen.clear_window(0, 0, kLastColumn, kLastRow);
}

// Saves the definition directly, without the data-file conversion, since colours do not touch the
// record layout. The key is checked before the lock is asked for, so other keys do not disturb
// other stations.
void PanelDesigner::colours_only(int panel, uint8_t scan) {
  if (scan != kScanAltF8) return;
  const DefinitionChange change(p_.access);
  if (!change.allowed()) return;
  PanelDefinition design = p_.panels.existing(panel);
  PanelOptionsMenu menu({p_.screen, p_.windows, p_.keyboard, p_.messages, p_.groups});
  if (!menu.colours(design)) return;
  p_.panels.save(design);
  p_.storage.files().flush(kStructureFileNumber);
}

bool PanelDesigner::has_records(const PanelDefinition& panel) {
  // A panel never opened has no data file yet; asking must not make one.
  const std::string path = p_.panels.data_file_path(panel);
  // A file that is already open counts without a look at the disk. One that is neither open nor on
  // disk has no records, and RecordFile is not constructed for it.
  if (!p_.storage.files().is_open(data_file_number(panel.number())) &&
      !p_.storage.files().env().file_exists(path)) {
    return false;
  }
  RecordFile file(p_.storage, panel, path);
  return file.is_open() && file.count() > 0;
}

void PanelDesigner::free_text(uint32_t pointer) {
  if (pointer != 0) p_.storage.structure_store().free(pointer);
}

// Each pass draws the window, runs the editor, brings the field table in line with the text and
// then serves the key that ended the editor. The window is set up anew each time because the
// options menu may have changed the definition.
void PanelDesigner::design_loop(PanelDefinition& design, bool records) {
  TextBuffer buffer(p_.storage.files());
  DesignerEditorHost host(
      {p_.keyboard, p_.dialogs, p_.messages, p_.windows, p_.groups, p_.national},
      design);
  LongTextEditor editor(buffer, p_.screen, host);
  // The text the stored definition names; it marks the one screen text that must not be freed in
  // this loop.
  const uint32_t first_text = design.screen_text();
  for (;;) {
    // The editor over the panel's window: its text attribute, its frame.
    const PanelAttributes colours = panel_attributes(design, false);
    const int col = design.origin_col(), row = design.origin_row();
    // Clears one cell more than the window on each side, for the frame. With origin column 5 and
    // width 20 the text takes columns 5 to 24 and the cleared area 4 to 25.
    p_.screen.clear_window(col - 1, row - 1, col + design.width(),
                           row + design.height(), colours.text);
    if (design.width() > 0 && design.height() > 0) {
      p_.windows.draw_frame(col, row, col + design.width() - 1,
                            row + design.height() - 1);
    }
    EditRequest request;
    request.text = design.screen_text();
    request.source = &p_.storage.structure_store();
    request.target = &p_.storage.structure_store();
    request.column = col;
    request.row = row;
    // A panel without a size yet gets no frame, but the editor still receives an area of at least
    // one cell.
    request.width = std::max(1, design.width());
    request.height = std::max(1, design.height());
    request.modes.designer_mode = true;
    request.modes.window_growth = 0;
    request.normal_attribute = colours.text;
    request.standard_attribute = p_.screen.start_attribute();
    host.start_edit();
    const EditResult result = editor.edit(request);
    if (result.saved()) {
      // A text saved earlier in this session is named by nothing else;
      // the stored definition's own text stays until the commit.
      const uint32_t old = design.screen_text();
      // If the stored text is 100 and two saves make 200 and then 300, the first save leaves 100
      // alone and the second frees 200.
      if (old != first_text) free_text(old);
      design.set_u24(PanelDefinition::kScreenTextAt, result.new_text);
    }
    std::vector<uint8_t> stream = p_.panels.object(design.screen_text());
    // A panel without text still yields a stream with its end mark, so the field table is worked
    // out from an empty text.
    if (stream.empty()) stream.push_back(kStreamEnd);
    // Cut fields stay while the editor may still paste them back.
    std::vector<int> held;
    // Request 0 means the editor is being left. Nothing can be pasted back then, so no held fields
    // are passed on.
    if (host.request() != 0) held = host.held_fields();
    // A refusal drops the key request and reopens the editor. The loop is therefore left only with
    // a field table that was accepted for the current text.
    const int refused = fields_from_text(design, stream, p_.national, held);
    if (refused == kFieldOutsideWindowScreen) {
      host.notice(refused);
      continue;  // back to the text
    }
    if (refused != 0) {
      p_.messages.message_and_wait(refused);
      continue;
    }
    switch (host.request()) {
      case 0:
        return;
      case PanelDesigner::kScanAltF8: {
        // The pointer from the start of the session, not the current one, so the stored second
        // text survives however often the choice is used.
        const uint32_t first_second_text = first_second_text_;
        PanelOptionsMenu menu({p_.screen, p_.windows, p_.keyboard, p_.messages,
                               p_.groups,
                               [this, first_second_text](PanelDefinition& d) {
                                 return edit_second_text(d, first_second_text);
                               },
                               &p_.dialogs});
        menu.run(design, records);
        break;
      }
      case DesignerEditorHost::kScanShiftF8:
        if (host.current_field() != 0) field_options(design, host.current_field());
        break;
      case DesignerEditorHost::kScanF5:
        if (host.current_field() != 0) link_dialog(design, host.current_field());
        break;
      case DesignerEditorHost::kScanCtrlF8: {
        IndexDialog dialog(
            {p_.screen, p_.windows, p_.keyboard, p_.messages, p_.dialogs});
        dialog.run(design, records);
        break;
      }
      case DesignerEditorHost::kScanShiftF3:
        if (host.current_field() != 0)
          change_picture_of(design, host.current_field(), records);
        break;
      default:
        break;  // Shift+F8 with no field under the cursor
    }
  }
}

// The picture is changed in a trial copy, so a refusal leaves the design as it was. Cancelling or
// entering an empty line keeps the old picture.
void PanelDesigner::change_picture_of(PanelDefinition& design, int field,
                                      bool records) {
  const std::optional<FieldEntry> e = design.field(field);
  if (!e) return;
  const std::optional<std::string> typed =
      DesignerPrompt{p_.windows, p_.keyboard, p_.messages, p_.dialogs}.ask(
          kPictureScreen, design.picture(*e));
  if (!typed || typed->empty()) return;
  PanelDefinition changed = design;
  const int refused = change_picture(changed, field, *typed, records, p_.national);
  if (refused != 0) {
    p_.messages.message(refused);
    p_.keyboard.read_key();
    p_.windows.message_window_close();
    return;
  }
  design = std::move(changed);
}

// Failing the laid-out test only shows the message. The commit still follows, so work on an
// unfinished panel is kept.
bool PanelDesigner::leave(const PanelDefinition& before, PanelDefinition& design) {
  if (!laid_out_test(design)) {
    p_.messages.message(kNotLaidOutScreen);
    p_.keyboard.read_key();
    p_.windows.message_window_close();
  }
  // Compares the raw definitions, pointers included. A cached form that design has set to 0
  // therefore counts as a change, even if the user altered nothing.
  if (design.data() == before.data()) return false;
  ConversionProgressLine progress(p_.screen, p_.messages);
  DataFileConversion(p_.storage, p_.panels, p_.collation, progress)
      .commit(before, design);
  p_.storage.files().flush(kIndexFileNumber);
  // A panel laid out for the first time gets its data file, with no
  // records, so that record work finds it.
  const std::string path = p_.panels.data_file_path(design);
  // Runs after the commit and only when the file is neither open nor on disk, so existing records
  // are not replaced by an empty file.
  if ((design.flags() & PanelDefinition::kLaidOut) &&
      !p_.storage.files().is_open(data_file_number(design.number())) &&
      !p_.storage.files().env().file_exists(path)) {
    create_empty_data_file(p_.storage, design, path);
  }
  return true;
}

// Returns true only when the design now names a different text. Cancelling or entering the same
// text stores and frees nothing.
bool PanelDesigner::edit_second_text(PanelDefinition& design, uint32_t stored) {
  const uint32_t now = design.u24(PanelDefinition::kSecondTextAt);
  const std::vector<uint8_t> object = p_.panels.object(now);
  std::string text;
  if (!object.empty()) {
    // The first byte is the length, limited to what is really there: a count of 10 in an object of
    // 6 bytes gives 5 characters.
    text.assign(object.begin() + 1,
                object.begin() + 1 + std::min<size_t>(object[0], object.size() - 1));
  }
  const std::optional<std::string> typed =
      DesignerPrompt{p_.windows, p_.keyboard, p_.messages, p_.dialogs}.ask(
          kSecondTextScreen, text);
  if (!typed || *typed == text) return false;
  // An emptied line is not stored as an object; pointer 0 stands for no second text.
  uint32_t made = 0;
  if (!typed->empty()) {
    // The count must fit in one byte, so of 300 typed characters the first 255 are stored, with
    // 255 as the count.
    std::vector<uint8_t> counted = {
        static_cast<uint8_t>(std::min<size_t>(typed->size(), 255))};
    counted.insert(counted.end(), typed->begin(), typed->begin() + counted[0]);
    made = p_.storage.structure_store().store(counted);
  }
  // One made earlier in this session is named by nothing else.
  if (now != stored) free_text(now);
  design.set_u24(PanelDefinition::kSecondTextAt, made);
  return true;
}

void PanelDesigner::field_options(PanelDefinition& design, int field) {
  const std::optional<FieldEntry> e = design.field(field);
  if (!e) return;
  // On a link marker the link is what there is to set.
  if (e->kind() == kLinkMarker) {
    link_dialog(design, field);
    return;
  }
  // The menu reports replaced objects through the callback. Those the stored definition names are
  // passed over here and freed by design after the commit.
  FieldOptionsMenu menu({p_.windows, p_.keyboard, p_.messages, p_.dialogs,
                         &p_.storage.structure_store(), p_.write_calculation,
                         [this](uint32_t pointer) {
                           // Made in this session: named by nothing else.
                           if (!stored_objects_.contains(pointer)) free_text(pointer);
                         },
                         &p_.national, &p_.panels});
  menu.run(design, field);
}

void PanelDesigner::link_dialog(PanelDefinition& design, int field) {
  LinkDialog dialog({p_.screen, p_.windows, p_.keyboard, p_.messages, p_.dialogs,
                     p_.groups, p_.panels});
  dialog.run(design, field);
}

}  // namespace zq
