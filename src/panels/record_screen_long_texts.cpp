// Record screen: long-text fields, edited in the full-screen editor inside
// the field's area. A changed text is saved into this station's record
// scratch store (a pointer with 255 in its high byte) and moves into the
// shared text file, under the write lock, when the record is stored; the
// record layer then releases the text the record named before. Until then
// the new objects are listed with the panel's state, so that a record that
// is not stored gives them back.

#include <algorithm>

#include "records/field_value.h"
#include "records/record_changes.h"
#include "panels/record_screen.h"
#include "platform/coding.h"

namespace zq {

namespace {

// A text in the record scratch store: 255 in the high byte of the pointer.
constexpr uint32_t kScratchPointerTag = 0xFF0000;
constexpr uint32_t kScratchPointerMask = 0xFFFF;
// The field-visit result that keeps the cursor in the field.
constexpr int kStay = 8;

}  // namespace

int RecordScreen::edit_long_text(const FieldEntry& field, std::vector<uint8_t>& value,
                                 bool& changed) {
  PanelState& st = state();
  const FieldDescriptor desc = *panel().descriptor(field);
  const FieldRectangle area = field_rectangle(panel(), field, p_.national);
  const PanelAttributes a = panel_attributes(panel(), false);
  const uint32_t pointer = value.size() >= 3 ? get_u24(value.data()) : 0;
  const Storage::TextLocation at = p_.storage.locate_text(pointer);

  ObjectStore& scratch = p_.storage.record_store();
  if (scratch.file().count < ObjectStore::kFirstBlock) scratch.initialize();

  EditRequest r;
  r.text = pointer == 0 ? 0 : at.pointer;
  r.source = &at.store;
  r.target = &scratch;
  r.row = panel().origin_row() + desc.row;
  r.column = panel().origin_col() + desc.col;
  r.width = std::max(1, std::min(area.width, Screen::kColumns - r.column));
  r.height = std::max(1, std::min(area.height, Screen::kRows - r.row));
  r.editable = !field.is_protected() && !p_.read_only;
  r.modes.field_context = true;
  r.normal_attribute = a.highlight;
  r.standard_attribute = p_.screen.attributes().input;
  const EditResult e = long_text_editor_.edit(r);
  if (e.exit_code == 3) {
    notice(kProtectedFieldText);
    return kStay;
  }
  if (!e.saved()) return e.result;
  if (e.new_text > kScratchPointerMask) {
    // Beyond what a scratch pointer can name: the text is not kept.
    scratch.free(e.new_text);
    notice(kProtectedFieldText);
    return kStay;
  }
  // A text typed earlier in this edit is replaced by the new one.
  auto typed = std::find(st.typed_texts.begin(), st.typed_texts.end(), pointer);
  if (pointer != 0 && typed != st.typed_texts.end()) {
    st.typed_texts.erase(typed);
    release_text(pointer);
  }
  const uint32_t named = e.new_text == 0 ? 0 : kScratchPointerTag | e.new_text;
  if (named != 0) st.typed_texts.push_back(named);
  value.resize(3);
  put_u24(value.data(), named);
  changed = true;
  return e.result;
}

void RecordScreen::release_text(uint32_t pointer) {
  const Storage::TextLocation at = p_.storage.locate_text(pointer);
  if (at.store.file_number() != kTextFileNumber) {
    at.store.free(at.pointer);
    return;
  }
  // Only a store that failed after the move leaves typed texts in the
  // text file; when the lock is refused the object stays (unnamed, which
  // zqtool check reports) rather than changing a shared file unlocked.
  RecordChanges::LockHold hold(changes_, [this] { return ask_lock_retry(); });
  if (hold.held()) at.store.free(at.pointer);
}

bool RecordScreen::move_typed_texts() {
  PanelState& st = state();
  const bool any = std::any_of(
      st.typed_texts.begin(), st.typed_texts.end(),
      [](uint32_t p) { return (p & kScratchPointerTag) == kScratchPointerTag; });
  if (!any) return true;
  RecordChanges::LockHold hold(changes_, [this] { return ask_lock_retry(); });
  if (!hold.held()) return false;
  ObjectStore& scratch = p_.storage.record_store();
  for (const FieldEntry& f : panel().fields()) {
    if (!f.is_long_text()) continue;
    const uint32_t pointer = static_cast<uint32_t>(field_integer(f, st.working));
    auto typed = std::find(st.typed_texts.begin(), st.typed_texts.end(), pointer);
    if (typed == st.typed_texts.end() ||
        (pointer & kScratchPointerTag) != kScratchPointerTag) {
      continue;
    }
    const ObjectBuffer& text = scratch.read(pointer & kScratchPointerMask);
    const std::vector<uint8_t> bytes(text.data().begin(), text.data().end());
    const uint32_t moved = p_.storage.text_store().store(bytes);
    scratch.free(pointer & kScratchPointerMask);
    set_field_integer(f, st.working, moved);
    *typed = moved;
  }
  return true;
}

void RecordScreen::settle_typed_texts(TypedTexts how) {
  PanelState& st = state();
  const std::vector<FieldEntry> fields = panel().fields();
  auto named = [&](uint32_t text) {
    return std::any_of(fields.begin(), fields.end(), [&](const FieldEntry& f) {
      return f.is_long_text() &&
             static_cast<uint32_t>(field_integer(f, st.working)) == text;
    });
  };
  std::vector<uint32_t> kept;
  const std::vector<uint32_t> typed = st.typed_texts;
  for (const uint32_t text : typed) {
    if (how != TypedTexts::kDiscarded && named(text)) {
      kept.push_back(text);
    } else {
      release_text(text);
    }
  }
  // A stored record owns its texts now.
  st.typed_texts = how == TypedTexts::kStored ? std::vector<uint32_t>{} : kept;
}

void RecordScreen::editor_notice() {
  state().pending_message = kNotBuiltText;
  show_status();
}

}  // namespace zq
