/*
 * Edits the options of one field, straight in the panel definition it belongs to. A loop shows the
 * menu that fits the field, turns a key into a digit and hands it to an editing method; the
 * methods report whether they changed something, and the loop gathers that into its result.
 * Calculations, constants and checks keep their bytes as objects in the structure store, and the
 * property holds a kind byte and three-byte pointers to them. Such a change stores the new objects
 * first, then swaps the property, then lets the old objects go. Helpers such as the store, the
 * calculation editor or the other panels may be absent from the context, and the choices needing
 * them then show a notice.
 */
#include "panels/field_options_menu.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "panels/designer_lines.h"
#include "panels/list_columns.h"
#include "platform/coding.h"
#include "records/auto_number.h"
#include "records/definition_editor.h"
#include "records/definition_options.h"
#include "records/field_calculations.h"
#include "records/field_value.h"

namespace zq {

bool FieldOptionsMenu::run(PanelDefinition& panel, int field) {
  bool changed = false;
  for (;;) {
    // Read afresh on each pass, because the last choice may have changed the entry or its
    // properties, and with them the menu that fits. A field number the panel does not have ends
    // the loop at once.
    const std::optional<FieldEntry> e = panel.field(field);
    if (!e) break;
    const FieldMenu menu = field_options_menu(*e);
    c_.messages.message(menu.message);
    const int choice = read_choice(menu.choices);
    // The menu's window is closed before the choice is carried out, so the edit opens its own
    // screens without the menu beneath.
    c_.windows.message_window_close();
    if (choice == 0) break;
    // Choice 8 has two meanings, and the menu's message number tells which one was offered: on 332
    // it is the year window, on other menus a posting.
    const bool two_byte_number = menu.message == 332;
    switch (choice) {
      case 2:
        if (e->flags & FieldEntry::kAutoNumbered) {
          // The edit stands left of the ||, here and in the cases below. The other way round, an
          // earlier change would short-circuit the call and the edit would not run.
          changed = edit_counter(panel, field) || changed;
        } else {
          changed = edit_calculation(panel, field, kCalculationProperty) || changed;
        }
        break;
      case 1:
        changed = edit_list_columns(panel, field) || changed;
        break;
      case 3:
        changed = edit_initial_value(panel, field) || changed;
        break;
      case 5:
        changed = edit_check(panel, field) || changed;
        break;
      case 4:
        cycle_calculation_timing(panel, field);
        changed = true;
        break;
      case 6:
        cycle_validation_timing(panel, field);
        changed = true;
        break;
      case 7:
        changed = edit_description(panel, field) || changed;
        break;
      case 8:
        if (two_byte_number) {
          changed = edit_year_window(panel, field) || changed;
        } else {
          changed = add_posting(panel, field) || changed;
        }
        break;
      case 9:
        remove_last_posting_target(panel, field);
        changed = true;
        break;
      case -1:
        break;  // other keys are passed over
      default:
        not_built();
        break;
    }
  }
  return changed;
}

int FieldOptionsMenu::read_choice(int choices) {
  const uint8_t digit = menu_key_to_digit(c_.keyboard.read_key());
  if (digit < '0' || digit > '9') return -1;
  const int choice = digit - '0';
  // With 8 choices the digits 0 to 7 pass; an 8 gives -1, which run passes over, showing the menu
  // again.
  return choice < choices ? choice : -1;
}

std::set<uint32_t> FieldOptionsMenu::named_objects(const PanelDefinition& panel) {
  std::set<uint32_t> named;
  panel.for_each_field([&](const FieldEntry& e) {
    for (const uint8_t tag : {kCalculationProperty, kValidationProperty}) {
      const std::optional<std::span<const uint8_t>> p = panel.property(e, tag);
      // Shorter data cannot hold the kind byte and one pointer. A calculation holds a second
      // pointer, at byte 4, for its source.
      if (!p || p->size() < 4) continue;
      named.insert(get_u24(p->data() + 1));
      if (p->size() >= 7 && (*p)[0] == FieldCalculations::kCalculationSource)
        named.insert(get_u24(p->data() + 4));
    }
  });
  // A zero pointer names no object. It is dropped once here instead of being tested at both
  // inserts.
  named.erase(0);
  return named;
}

// Serves the calculation and the condition of a check alike, with tag saying which property is
// meant. The editor opens on the stored source; a constant or a range in the property has none, so
// it opens empty. The field must exist, since the lookup is dereferenced unchecked.
bool FieldOptionsMenu::edit_calculation(PanelDefinition& panel, int field,
                                        uint8_t tag) {
  if (!c_.write_calculation || c_.objects == nullptr) {
    not_built();
    return false;
  }
  std::vector<uint8_t> source;
  const std::optional<std::span<const uint8_t>> p =
      panel.property(*panel.field(field), tag);
  if (p && p->size() >= 7 && (*p)[0] == FieldCalculations::kCalculationSource) {
    if (const uint32_t at = get_u24(p->data() + 4); at != 0) {
      const ObjectBuffer& b = c_.objects->read(at);
      // The bytes are copied out, so the source stays valid while later store calls read or write
      // other objects.
      if (!b.is_placeholder()) source.assign(b.data().begin(), b.data().end());
    }
  }
  const std::optional<Written> written = c_.write_calculation(panel.number(), source);
  // Only the source is compared, not the code. Saving an editor that opened empty and is still
  // empty also stops here, which leaves a constant or a range in place.
  if (!written || written->source == source) return false;
  if (written->source.empty()) {
    // Emptied: only a calculation goes, not a constant or a range.
    if (property_kind(panel, field, tag) != FieldCalculations::kCalculationSource)
      return false;
    replace_stored_property(panel, field, tag, std::nullopt);
    return true;
  }
  const uint32_t code = c_.objects->store(written->code);
  const uint32_t text = c_.objects->store(written->source);
  // Seven bytes: the kind, the code's pointer at 1, the source's at 4, low byte first. A code at
  // 0x000120 is written as 20 01 00. The readers in named_objects and replace_stored_property rely
  // on these offsets.
  std::vector<uint8_t> data(7);
  data[0] = FieldCalculations::kCalculationSource;
  put_u24(&data[1], code);
  put_u24(&data[4], text);
  if (replace_stored_property(panel, field, tag, std::move(data))) return true;
  // No room in the definition: the field keeps what it had.
  c_.objects->free(code);
  // The new objects are freed directly, not through the release callback, as no property came to
  // name them.
  c_.objects->free(text);
  return false;
}

uint8_t FieldOptionsMenu::property_kind(const PanelDefinition& panel, int field,
                                        uint8_t tag) {
  const std::optional<std::span<const uint8_t>> p =
      panel.property(*panel.field(field), tag);
  // Empty data counts as no property, so callers may take 0 to mean there is nothing to replace.
  return p && !p->empty() ? (*p)[0] : 0;
}

// Needs the object store, which the callers check for. The object comes first because the property
// needs its pointer; if the property then finds no room, the object is freed again and the field
// keeps its old value.
bool FieldOptionsMenu::store_object_property(PanelDefinition& panel, int field,
                                             uint8_t tag, uint8_t kind,
                                             std::span<const uint8_t> data) {
  const uint32_t pointer = c_.objects->store(data);
  std::vector<uint8_t> item(4);
  item[0] = kind;
  put_u24(&item[1], pointer);
  if (replace_stored_property(panel, field, tag, std::move(item))) return true;
  c_.objects->free(pointer);
  return false;
}

bool FieldOptionsMenu::edit_initial_value(PanelDefinition& panel, int field) {
  if (c_.objects == nullptr) {
    not_built();
    return false;
  }
  // The initial value and the calculation share one property, so storing a constant drops a
  // calculation; hence the question first.
  const uint8_t kind = property_kind(panel, field, kCalculationProperty);
  if (kind == FieldCalculations::kCalculationSource &&
      !c_.dialogs.ask_yes_no(kReplaceCalculationScreen)) {
    return false;
  }
  std::string now;
  if (kind == FieldCalculations::kConstantSource) {
    const std::span<const uint8_t> p =
        *panel.property(*panel.field(field), kCalculationProperty);
    if (p.size() >= 4) {
      if (const uint32_t at = get_u24(p.data() + 1); at != 0) {
        const ObjectBuffer& b = c_.objects->read(at);
        // The first byte is the length, capped by what the object really holds: a count of 9 in an
        // object of 6 bytes gives 5 characters.
        const std::span<const uint8_t> text = b.data();
        // A counted text.
        if (!b.is_placeholder() && !text.empty())
          now.assign(text.begin() + 1,
                     text.begin() + 1 + std::min<size_t>(text[0], text.size() - 1));
      }
    }
  }
  const std::optional<std::string> typed = prompt().ask(kInitialValueScreen, now);
  if (!typed || (*typed == now && kind == FieldCalculations::kConstantSource))
    return false;
  // An empty answer removes the property whatever its kind, so after a yes to the question it
  // drops the calculation too. With kind 0 there is nothing to remove.
  if (typed->empty()) {
    if (kind == 0) return false;
    replace_stored_property(panel, field, kCalculationProperty, std::nullopt);
    return true;
  }
  // The count is one byte, so longer text is cut at 255. "Boxes" becomes 5 and its five letters,
  // an object of 6 bytes.
  std::vector<uint8_t> counted = {
      static_cast<uint8_t>(std::min<size_t>(typed->size(), 255))};
  counted.insert(counted.end(), typed->begin(), typed->begin() + counted[0]);
  return store_object_property(panel, field, kCalculationProperty,
                               FieldCalculations::kConstantSource, counted);
}

bool FieldOptionsMenu::edit_check(PanelDefinition& panel, int field) {
  // Checked here for both kinds of check: edit_range stores its object without a test of its own.
  if (c_.objects == nullptr) {
    not_built();
    return false;
  }
  switch (c_.dialogs.ask_digit(kCheckKindScreen, 3)) {
    case 1:
      return edit_range(panel, field);
    case 2:
      if (!c_.write_calculation) {
        not_built();
        return false;
      }
      return edit_calculation(panel, field, kValidationProperty);
    default:
      return false;
  }
}

bool FieldOptionsMenu::edit_range(PanelDefinition& panel, int field) {
  const uint8_t kind = property_kind(panel, field, kValidationProperty);
  if (kind == FieldCalculations::kCalculationSource &&
      !c_.dialogs.ask_yes_no(kReplaceCalculationScreen)) {
    return false;
  }
  const NationalSettings national = c_.national ? *c_.national : NationalSettings{};
  const FieldEntry e = *panel.field(field);
  // Each bound read as the field would take it, in a record holding only
  // the field.
  FieldEntry alone = e;
  // The scratch record is just as long as the field. With its real offset, say 40, a ten-byte
  // field would lie outside its ten-byte record.
  alone.record_offset = 0;
  std::vector<uint8_t> bounds;
  // Ends as 2 when both bounds were read, 0 when neither was typed, and -1 when there is a highest
  // value without a lowest.
  int typed_count = 0;
  for (const int screen : {kLowestValueScreen, kHighestValueScreen}) {
    std::optional<std::string> typed = prompt().ask(screen);
    if (!typed) typed = std::string();
    if (typed->empty() && screen == kLowestValueScreen) {
      // Both empty: no range.
      const std::optional<std::string> high = prompt().ask(kHighestValueScreen);
      if (high && !high->empty()) typed_count = -1;
      break;
    }
    std::vector<uint8_t> record(static_cast<size_t>(e.size()), 0);
    // Text starts as blanks, other classes as zero bytes. "A" in a ten-byte text field is kept as
    // A and nine blanks, so the two bounds make an object of 20 bytes, low then high.
    if (e.storage_class() == kTextClass) std::fill(record.begin(), record.end(), ' ');
    if (!set_field_from_text(panel, alone, record, *typed, national)) {
      notice(kNoValueScreen);
      return false;
    }
    bounds.insert(bounds.end(), record.begin(), record.end());
    ++typed_count;
  }
  if (typed_count < 0) {
    notice(kNoValueScreen);
    return false;
  }
  if (typed_count == 0) {
    // With no bounds typed only a range is removed. A condition stays, even after the user agreed
    // to replace it.
    if (kind != FieldCalculations::kRangeCheck) return false;
    replace_stored_property(panel, field, kValidationProperty, std::nullopt);
    return true;
  }
  return store_object_property(panel, field, kValidationProperty,
                               FieldCalculations::kRangeCheck, bounds);
}

bool FieldOptionsMenu::add_posting(PanelDefinition& panel, int field) {
  if (c_.panels == nullptr) {
    not_built();
    return false;
  }
  const int mode = c_.dialogs.ask_digit(kPostingModeScreen, 3);
  if (mode == 0) return false;
  const std::optional<std::string> typed = prompt().ask(kPostingFieldsScreen);
  if (!typed) return false;
  // Two numbers: the link field here, the target field there.
  std::vector<int> pair;
  // Reads numbers parted by blanks or commas; "3, 7" gives 3 and 7. The range 1 to 255 matters
  // because both are later narrowed to one byte. "12 300" stops at 300, leaving one number, and
  // the pair is refused.
  for (size_t at = 0; at < typed->size();) {
    if ((*typed)[at] == ' ' || (*typed)[at] == ',') {
      ++at;
      continue;
    }
    int n = 0;
    const char* begin = typed->data() + at;
    const auto [end, error] = std::from_chars(begin, typed->data() + typed->size(), n);
    if (error != std::errc() || n < 1 || n > 255) break;
    pair.push_back(n);
    at += static_cast<size_t>(end - begin);
  }
  std::optional<LinkDefinition> link;
  if (pair.size() == 2) {
    if (const std::optional<FieldEntry> l = panel.field(pair[0]);
        l && l->number == pair[0])
      link = panel.link(*l);
  }
  bool sound = link.has_value();
  if (sound) {
    const std::optional<PanelDefinition> target =
        c_.panels->definition(link->target_panel);
    const std::optional<FieldEntry> t = target ? target->field(pair[1]) : std::nullopt;
    // The target must be a stored field of the linked panel and not a link marker, as a marker
    // holds no value to post to.
    sound = t && t->number == pair[1] && t->is_stored() && t->kind() != kLinkMarker;
  }
  if (!sound) {
    notice(kNoValueScreen);
    return false;
  }
  // Answers 1 and 2 are stored as modes 0 and 1.
  add_posting_target(panel, field, static_cast<uint8_t>(mode - 1),
                     static_cast<uint8_t>(pair[0]), static_cast<uint8_t>(pair[1]));
  return true;
}

bool FieldOptionsMenu::edit_list_columns(PanelDefinition& panel, int field) {
  std::optional<ListLayout> now;
  if (const std::optional<std::span<const uint8_t>> p =
          panel.property(*panel.field(field), kSearchTextProperty))
    now = decode_column_list(*p);
  std::string text;
  if (now) {
    // The index goes in front of the fields so that the line shows the numbers as they are typed:
    // index 1 with fields 2 and 1 reads as three numbers in that order.
    std::vector<uint8_t> numbers = {static_cast<uint8_t>(now->index)};
    numbers.insert(numbers.end(), now->fields.begin(), now->fields.end());
    text = field_list_text(numbers);
  }
  const std::optional<std::string> typed = prompt().ask(kListColumnsScreen, text);
  if (!typed) return false;
  if (typed->find_first_not_of(' ') == std::string::npos) {
    if (!now) return false;
    // Removed directly, not through replace_stored_property, because this data is a list of
    // numbers and names no objects.
    panel.remove_property(field, kSearchTextProperty);
    return true;
  }
  // The first number is an index, not a field: it is checked apart.
  const size_t first_end = typed->find_first_of(" ,", typed->find_first_not_of(' '));
  // The text is cut after the first number, leading blanks included: " 1 2 1" gives " 1" for the
  // index and " 2 1" for the fields.
  const std::string index_text =
      typed->substr(0, first_end == std::string::npos ? typed->size() : first_end);
  const std::string fields_text =
      first_end == std::string::npos ? std::string() : typed->substr(first_end);
  int index = 0;
  const size_t index_begin = index_text.find_first_not_of(' ');
  const char* end = index_text.data() + index_text.size();
  const auto [at, error] = std::from_chars(index_text.data() + index_begin, end, index);
  const std::optional<PanelIndex> found = panel.index(index);
  const std::optional<std::vector<uint8_t>> fields =
      typed_field_list(panel, fields_text, false);
  if (error != std::errc() || at != end || !found || found->number != index || !fields)
    return false;
  ListLayout layout;
  layout.index = index;
  layout.fields = *fields;
  // The property's data is the counted list.
  const std::vector<uint8_t> encoded = encode_column_list(layout);
  // The encoded bytes are compared, not the text, so a difference in spacing does not count as a
  // change.
  if (now && encode_column_list(*now) == encoded) return false;
  return panel.set_property(field, kSearchTextProperty, encoded);
}

bool FieldOptionsMenu::edit_counter(PanelDefinition& panel, int field) {
  const NationalSettings national = c_.national ? *c_.national : NationalSettings{};
  const FieldEntry e = *panel.field(field);
  // The counter is read and shown as a value of the field, in a record
  // holding only the field.
  FieldEntry alone = e;
  alone.record_offset = 0;
  std::vector<uint8_t> record(static_cast<size_t>(e.size()), 0);
  const std::optional<PackedDecimal> now = auto_number_counter(panel, e);
  std::string text;
  if (now) {
    put_auto_number(alone, record, *now);
    text = field_display_text(panel, alone, record, national);
    // Leading blanks go so that the line opens on the number itself. If the text is all blank, the
    // search gives npos and the whole of it is erased.
    text.erase(0, text.find_first_not_of(' '));
  }
  const std::optional<std::string> typed = prompt().ask(kCounterScreen, text);
  if (!typed) return false;
  if (!set_field_from_text(panel, alone, record, *typed, national)) {
    notice(kNoValueScreen);
    return false;
  }
  // The value is read back from the record, not from the typed text, so it is compared and stored
  // as the field holds it. Typing 300 over a counter of 300 compares equal and reports no change.
  const PackedDecimal value = field_decimal(alone, record);
  if (now && decimal_compare(*now, value) == 0) return false;
  set_auto_number_counter(panel, e, value);
  return true;
}

// Meant for the calculation and check properties alone: bytes 1 to 3, and 4 to 6 for a
// calculation, are taken as object pointers, and another property's data would be misread as such.
// Removing does not fail; setting may, for lack of room.
bool FieldOptionsMenu::replace_stored_property(
    PanelDefinition& panel, int field, uint8_t tag,
    std::optional<std::vector<uint8_t>> data) {
  // The old pointers are taken before the block changes under them.
  std::vector<uint32_t> old;
  if (const std::optional<std::span<const uint8_t>> p =
          panel.property(*panel.field(field), tag);
      p && p->size() >= 4) {
    old.push_back(get_u24(p->data() + 1));
    if (p->size() >= 7 && (*p)[0] == FieldCalculations::kCalculationSource)
      old.push_back(get_u24(p->data() + 4));
  }
  if (data) {
    // Leaving here keeps the old objects, which the unchanged property still names.
    if (!panel.set_property(field, tag, *data)) return false;
  } else {
    panel.remove_property(field, tag);
  }
  // The old objects go last, when the property no longer names them. Released earlier, they would
  // be lost if setting the new data failed.
  for (const uint32_t pointer : old) {
    if (pointer != 0 && c_.release) c_.release(pointer);
  }
  return true;
}

bool FieldOptionsMenu::edit_description(PanelDefinition& panel, int field) {
  const std::optional<FieldEntry> e = panel.field(field);
  std::string now;
  if (std::optional<std::span<const uint8_t>> p = panel.property(*e, kTextProperty)) {
    now.assign(p->begin(), p->end());
  }
  const std::optional<std::string> typed = prompt().ask(kDescriptionScreen, now);
  if (!typed || *typed == now) return false;
  // Empty text comes this way too, and then the property and its flag go. The description sits in
  // the property itself, so there is no object to release.
  set_field_note(panel, field, *typed);
  return true;
}

bool FieldOptionsMenu::edit_year_window(PanelDefinition& panel, int field) {
  const std::optional<std::string> typed = prompt().ask(kYearWindowScreen);
  if (!typed || typed->empty() || typed->size() > 2) return false;
  int value = 0;
  const char* end = typed->data() + typed->size();
  const auto [at, error] = std::from_chars(typed->data(), end, value);
  // The whole text must be read as a number: "50" gives 50, "8x" stops at the x and is refused.
  // "100" was already turned away by its length.
  if (error != std::errc() || at != end) return false;
  return set_small_number(panel, field, value);
}

DesignerPrompt FieldOptionsMenu::prompt() {
  return {c_.windows, c_.keyboard, c_.messages, c_.dialogs};
}

void FieldOptionsMenu::notice(int screen) {
  c_.messages.message(screen);
  // The key only ends the wait; its value is dropped, so it does not reach the menu as a choice.
  c_.keyboard.read_key();
  c_.windows.message_window_close();
}

void FieldOptionsMenu::not_built() { c_.messages.message_and_wait(kNotBuiltText); }

}  // namespace zq
