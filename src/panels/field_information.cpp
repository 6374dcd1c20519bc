/*
 * Turns one field of a panel definition into six rows of text and shows them in the message
 * window. field_information builds the rows without touching the screen; show places them one
 * below another and waits for a key. The two share a convention for the last row: left empty, it
 * tells show to have the link summary drawn there through the function groups.
 */
#include "panels/field_information.h"

#include "panels/field_designer_tools.h"
#include "records/field_value.h"

namespace zq {
namespace {

std::string kind_word(FieldKind kind) {
  switch (kind) {
    case kPlainField:
      return "plain";
    case kDerivedField:
      return "derived";
    case kLinkedField:
      return "linked";
    case kLinkMarker:
      return "link marker";
  }
  return "";
}

std::string class_word(const FieldEntry& e) {
  switch (e.storage_class()) {
    case kTextClass:
      return "text of " + std::to_string(e.length);
    case kInt16Class:
      return "2-byte number";
    case kInt24Class:
      return "3-byte reference";
    case kInt32Class:
      return "4-byte number";
    case kDecimalClass:
      return "packed decimal";
    default:
      // A class without a word of its own is shown by its number.
      return "class " + std::to_string(e.storage_class());
  }
}

std::string option_words(const FieldEntry& e) {
  std::string out;
  auto add = [&out](bool on, const char* word) {
    if (!on) return;
    if (!out.empty()) out += ", ";
    out += word;
  };
  add(e.is_required(), "required");
  add(e.is_protected(), "protected");
  add(e.is_hidden(), "hidden");
  add(e.is_auto_numbered(), "numbered");
  add(e.is_posting(), "posting");
  add((e.flags & FieldEntry::kHasProperty6) != 0, "description");
  // Timing 0 is left out. A required, hidden field with timing 2 reads "required, hidden,
  // calculation timing 2".
  if (e.timing() != 0) {
    if (!out.empty()) out += ", ";
    out += "calculation timing " + std::to_string(e.timing());
  }
  if (e.validation_timing() != 0) {
    if (!out.empty()) out += ", ";
    out += "check timing " + std::to_string(e.validation_timing());
  }
  return out.empty() ? "none" : out;
}

}  // namespace

// Rows are added in the order of the screen's labels, so a new row needs a label at the same
// height.
std::vector<std::string> field_information(const PanelDefinition& panel, int field,
                                           const NationalSettings& national) {
  const std::optional<FieldEntry> e = panel.field(field);
  if (!e) return {};
  std::vector<std::string> rows;
  rows.push_back(std::to_string(e->number) + ", " + kind_word(e->kind()));
  rows.push_back(panel.picture(*e));
  const std::optional<FieldDescriptor> d = panel.descriptor(*e);
  const FieldRectangle size = field_rectangle(panel, *e, national);
  // Without a descriptor the place is shown as "?", but the size still follows.
  rows.push_back((d ? std::to_string(d->col) + " " + std::to_string(d->row) : "?") +
                 ", " + std::to_string(size.width) + " x " +
                 std::to_string(size.height));
  if (e->is_stored()) {
    std::string storage = class_word(*e);
    // For text the length is already in the class word, so it is not repeated here.
    if (e->storage_class() != kTextClass && e->length != 0)
      storage += ", byte 3 " + std::to_string(e->length);
    storage += ", at " + std::to_string(e->record_offset) + ", " +
               std::to_string(e->size()) + " bytes";
    rows.push_back(storage);
  } else {
    rows.push_back("not stored");
  }
  rows.push_back(option_words(*e));
  // Empty means the link exists and can be read; "none" covers both a missing link and one that
  // cannot be found.
  rows.push_back(e->has_link() && panel.link(*e) ? "" : "none");
  return rows;
}

bool FieldInformationPage::show(const PanelDefinition& panel, int field) {
  const std::vector<std::string> rows = field_information(panel, field, c_.national);
  // Leaves before the window is opened, so there is nothing to close.
  if (rows.empty()) return false;
  c_.messages.message(kScreen);
  const int top = c_.windows.message_window_top();
  for (size_t i = 0; i < rows.size(); ++i) {
    c_.screen.set_position(top + static_cast<int>(i), kValueColumn);
    // Only the last row carries this meaning; an empty picture is simply written as empty text.
    if (i + 1 == rows.size() && rows[i].empty()) {
      const std::optional<FieldEntry> e = panel.field(field);
      const std::optional<LinkDefinition> link = panel.link(*e);
      // Both dereferences rely on field_information having found the entry and its link in the
      // same panel just before.
      c_.groups.call(kLinkSummaryFunction, kListsGroup, link_summary_args(*link));
    } else {
      c_.screen.put_text(rows[i]);
    }
  }
  c_.keyboard.wait_any_key();
  c_.windows.message_window_close();
  return true;
}

}  // namespace zq
