/*
 * Stands between the text editor and the design loop and keeps the panel definition in step with
 * the field markers in the text. Calls for the designer's functions are answered here, and the
 * rest go on to the inner host. The loop calls start_edit before a run; read_key then notes each
 * scan code, and field_step turns some of them into a request that is read once the run is over.
 * The functions that work on the text first check that one is attached.
 */
#include "panels/designer_editor_host.h"

#include <algorithm>

#include "panels/designer_lines.h"
#include "records/definition_editor.h"
#include "records/field_value.h"
#include "records/screen_text_fields.h"
#include "storage/content_stream.h"

namespace zq {
namespace {

// The marker of field `number`, `width` columns wide (data byte 2 is not
// used in a panel text).
std::vector<uint8_t> field_marker(int number, int width) {
  // Width is held to one byte: 0 becomes 1 and 300 becomes 255. The number is cast without a
  // check, so it must fit a byte too.
  return {kFieldMarkerKind, static_cast<uint8_t>(std::clamp(width, 1, 255)), 0,
          static_cast<uint8_t>(number)};
}

// Returns 0 for a code of another kind or under four bytes, so callers take 0 as "no field here".
int marker_field(std::span<const uint8_t> code) {
  return code.size() >= 4 && code[0] == kFieldMarkerKind ? code[3] : 0;
}

}  // namespace

// The parts and the definition are held by reference and must outlive the host.
DesignerEditorHost::DesignerEditorHost(const Parts& parts, PanelDefinition& design)
    : p_(parts),
      design_(design),
      inner_(
          parts.keyboard, parts.dialogs, nullptr, parts.groups, [this] { not_built(); },
          &parts.messages, &parts.windows) {}

// Only the request is cleared; the current field and the held fields carry over to the next run.
void DesignerEditorHost::start_edit() { request_ = 0; }

EditorKey DesignerEditorHost::read_key() {
  EditorKey key = inner_.read_key();
  // call_function is given no key, so field_step depends on this copy.
  last_scan_ = key.scan;
  return key;
}

bool DesignerEditorHost::call_function(int function, int group) {
  if (group == kDesignerGroup) {
    switch (function) {
      case kNewFieldFunction:
        return new_field();
      case kMayRemoveFunction:
        return may_remove();
      case kRecordCutFunction:
        record_cut();
        return true;
      case kDropCutFunction:
        held_.clear();
        return true;
      case kFieldPageFunction:
        if (text_ == nullptr) return false;
        // Off a marker nothing is shown, yet the call still counts as handled.
        if (const int field = marker_field(text_->code_at_cursor()); field != 0) {
          p_.groups.call(kInformationPageFunction, kListsGroup, {field});
        }
        return true;
      default:
        break;
    }
  } else if (group == kPanelGroup && function == kFieldStepFunction) {
    field_step();
    return true;
  }
  return inner_.call_function(function, group);
}

void DesignerEditorHost::not_built() { p_.messages.message_and_wait(kNotBuiltText); }

bool DesignerEditorHost::new_field() {
  if (text_ == nullptr) return false;
  const std::optional<std::string> picture =
      DesignerPrompt{p_.windows, p_.keyboard, p_.messages, p_.dialogs}.ask(
          kNewFieldScreen);
  if (!picture || picture->empty()) return false;
  // Its place on the window is the marker's, found when the edit ends.
  const int made = add_field_from_picture(design_, *picture, 0, 0, false, p_.national);
  if (made <= 0) {
    // A failure comes back as zero or a negated message number, so -224 means the picture lies
    // outside the screen.
    if (made == -kPictureOutsideScreen) {
      inner_.notice(kPictureOutsideScreen);
    } else {
      p_.messages.message_and_wait(kDefinitionFullText);  // no number free, or no room
    }
    return false;
  }
  const FieldRectangle size =
      field_rectangle(design_, *design_.field(made), p_.national);
  // If the marker cannot be inserted, the field is taken out again, so none stays in the
  // definition without its marker.
  if (!text_->insert_code_at_cursor(field_marker(made, size.width))) {
    design_.remove_field(made);
    return false;
  }
  current_field_ = made;
  return true;
}

bool DesignerEditorHost::may_remove() {
  if (text_ == nullptr) return true;
  bool markers = false;
  for (const std::vector<uint8_t>& code : text_->codes_to_remove()) {
    if (marker_field(code) != 0) markers = true;
  }
  // Fields that go may be keys of an index.
  if (markers && !design_.indexes().empty()) {
    return p_.dialogs.ask_yes_no(kRemoveIndexedFieldsScreen);
  }
  return true;
}

// The list is emptied before the text check, so an earlier cut never lingers.
void DesignerEditorHost::record_cut() {
  held_.clear();
  if (text_ == nullptr) return;
  std::vector<uint8_t> stream = text_->held_items();
  stream.push_back(0);
  ContentReader reader(stream);
  for (ContentItem item = reader.next(); item.kind != ContentItem::Kind::kEnd;
       item = reader.next()) {
    if (item.kind != ContentItem::Kind::kCode) continue;
    if (const int field = marker_field(item.bytes); field != 0) held_.push_back(field);
  }
}

void DesignerEditorHost::field_step() {
  if (text_ == nullptr) return;
  // Off a marker the current field keeps its old value.
  if (const int field = marker_field(text_->code_at_cursor()); field != 0) {
    current_field_ = field;
  }
  switch (last_scan_) {
    case kScanF5:
    case kScanShiftF3:
    case kScanShiftF8:
    case kScanCtrlF8:
    case kScanAltF8:
      request_ = last_scan_;
      text_->end_edit();
      break;
    default:
      break;
  }
}

}  // namespace zq
