/*
 * Builds a new database from a parsed schema and turns an existing one back into a schema.
 * create_database makes panel definitions, records and reports in memory, where SchemaError names
 * the schema line at fault, and then creates the files, stores the objects, puts their pointers
 * into the definitions and sends the records through the record entry. describe_database reads the
 * same properties, offsets and counted texts the other way, so a change to how one direction
 * encodes a value needs its counterpart in the other. Records are written but not described.
 */
#include "tools/database_builder.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "calc/compiler.h"
#include "console/system_file_source.h"
#include "calc/keyword_list.h"
#include "calc/source_text.h"
#include "storage/content_stream.h"
#include "console/key_tables.h"
#include "console/system_file.h"
#include "records/auto_number.h"
#include "records/definition_editor.h"
#include "records/field_value.h"
#include "panels/list_columns.h"
#include "records/panel_store.h"
#include "records/record_file.h"
#include "records/record_entry.h"
#include "records/record_keys.h"
#include "platform/control.h"
#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "platform/utf8.h"
#include "storage/index_engine.h"
#include "storage/storage.h"
#include "records/record_selection.h"
#include "records/record_selection_text.h"
#include "reports/report_body_text.h"
#include "reports/report_store.h"
#include "menus/menu_editor.h"
#include "tools/long_text_escape.h"

namespace zq {
namespace {

// Where the structure file names the log-in panel: element 7 of the
// national-tables array.
constexpr int kNationalTablesRoot = 3;
constexpr int kLogInElement = 7;

// Field marker codes in a panel's screen text: kind 2, the width, 0, the
// field number.
constexpr uint8_t kFieldMarkerKind = 2;

// Where a panel's data file goes: inside `directory`, by the mapping the
// program opens it with.
std::string data_file_in(const std::string& directory, const SchemaPanel& p) {
  std::optional<std::string> path = path_inside(directory, p.data_file);
  if (!path) {
    throw SchemaError(p.line, "the data file " + p.data_file +
                                  " must lie inside the database's directory");
  }
  return *path;
}

std::vector<uint8_t> counted_text(std::string_view s, bool zero_after = false) {
  // The buffer starts as zeros, so the closing zero needs no write: "ABC" becomes 3, 'A', 'B',
  // 'C', and with zero_after one more 0 that the count leaves out.
  std::vector<uint8_t> out(s.size() + 1 + (zero_after ? 1 : 0), 0);
  out[0] = static_cast<uint8_t>(std::min<size_t>(s.size(), 255));
  std::copy(s.begin(), s.end(), out.begin() + 1);
  return out;
}

// A column list as the schema writes it (the index, then the fields) in
// its stored form, and back.
std::vector<uint8_t> column_list_bytes(const std::vector<int>& numbers) {
  // The first number is the index and the rest are fields: {2, 5, 7} gives index 2 with fields 5
  // and 7. An empty list gives index 0 and no fields.
  ListLayout layout;
  layout.index = numbers.empty() ? 0 : numbers[0];
  for (size_t i = 1; i < numbers.size(); ++i) layout.fields.push_back(static_cast<uint8_t>(numbers[i]));
  return encode_column_list(layout);
}

std::vector<int> column_list_numbers(std::span<const uint8_t> property) {
  std::vector<int> out;
  if (std::optional<ListLayout> layout = decode_column_list(property)) {
    out.push_back(layout->index);
    out.insert(out.end(), layout->fields.begin(), layout->fields.end());
  }
  return out;
}

std::string to_cp437(std::string_view text, int line) {
  std::string out;
  while (!text.empty()) {
    Utf8Decode d = decode_utf8(text);
    std::optional<uint8_t> c;
    // An incomplete or malformed sequence leaves c empty and is refused like a character the code
    // page lacks. Each character accepted gives one byte, which lets lay_out_text count screen
    // columns by the size of the result.
    if (d.status == Utf8Decode::kComplete) c = unicode_to_cp437(d.code_point);
    if (!c) throw SchemaError(line, "a character that code page 437 does not have");
    out += static_cast<char>(*c);
    text.remove_prefix(d.length);
  }
  return out;
}

std::string to_utf8(std::string_view cp437) {
  return cp437_to_utf8({reinterpret_cast<const uint8_t*>(cp437.data()), cp437.size()});
}

struct Position {
  int col;
  int row;
};

// A menu's screen text: its lines, plain.
std::vector<uint8_t> menu_text_stream(const SchemaMenu& m) {
  ContentWriter w;
  for (size_t r = 0; r < m.text.size(); ++r) {
    if (r > 0) w.line_break();
    w.text(to_cp437(m.text[r], m.line + 1 + static_cast<int>(r)));
  }
  return w.finish();
}

// The menus: every menu object first, so that submenu entries can name
// them; menu 1 becomes the first menu. Reports are stored already.
void store_menus(const Schema& schema, ObjectStore& store) {
  if (schema.menus.empty()) return;
  MenuStore menus(store);
  std::map<int, uint32_t> at;
  // Saving an empty menu with 0 yields the pointer that a later save of the same menu passes back,
  // so pointers taken by submenu entries in the second loop stay valid whichever way the menus
  // refer to each other.
  for (const SchemaMenu& m : schema.menus) at[m.number] = menus.save(UserMenu{}, 0);
  for (const SchemaMenu& m : schema.menus) {
    UserMenu menu;
    if (!m.text.empty()) menu.screen_text = store.store(menu_text_stream(m));
    menu.input_row = static_cast<uint8_t>(m.row);
    menu.input_col = static_cast<uint8_t>(m.col);
    for (const SchemaMenuEntry& e : m.entries) {
      MenuEntry& entry = menu.entry(e.number);
      entry.type = static_cast<MenuEntryType>(e.type);
      entry.panel = static_cast<uint8_t>(e.panel);
      entry.index = static_cast<uint8_t>(e.index);
      entry.mode_bits = static_cast<uint8_t>(e.mode);
      const std::string key = to_cp437(e.key, e.line);
      std::copy(key.begin(), key.end(), entry.key.begin());
      // A first byte of 0 marks the key as taken from a field: field 6 gives 0, 6, 0, 0.
      // describe_menus tells the two forms apart by that byte, so this line has to follow the copy
      // of the typed key.
      if (e.field != 0) entry.key = {0, static_cast<uint8_t>(e.field), 0, 0};
      // What object points to depends on the type: for 2 the report's entry in the report list,
      // for 5 another menu, for 7 a counted text stored here. at.at throws when a submenu's number
      // is not among the schema's menus.
      if (e.type == 2) entry.object = store.array_get(e.target, ReportStore::kReportListRoot);
      if (e.type == 5) entry.object = at.at(e.target);
      if (e.type == 7) entry.object = store.store(counted_text(to_cp437(e.command, e.line)));
      const std::string password = to_cp437(e.password, e.line);
      std::copy(password.begin(), password.end(), entry.password.begin());
    }
    menus.save(menu, at.at(m.number));
  }
  menus.set_first_menu(at.at(1));
}

// The screen text as a content stream, and where its field markers stand.
struct LaidOutText {
  std::vector<uint8_t> stream;
  std::map<int, Position> fields;
};

// Works line by line with two cursors: at runs through the UTF-8 source and col through screen
// columns. With field 1 eight wide, "Name {1}" puts the field at column 5 and ends at column 13.
// An attribute tag takes no column.
LaidOutText lay_out_text(const SchemaPanel& p, const std::map<int, int>& widths) {
  LaidOutText out;
  ContentWriter w;
  for (size_t r = 0; r < p.text.size(); ++r) {
    const int line = p.text_line + static_cast<int>(r);
    const std::string& s = p.text[r];
    if (r > 0) w.line_break();
    int col = 0;
    std::string run;
    auto flush = [&] {
      w.text(run);
      run.clear();
    };
    size_t at = 0;
    while (at < s.size()) {
      // "{{" stands for one brace and takes one column. A "}" outside a tag needs no doubling, as
      // the search for the end of plain text stops at "{" alone.
      if (s[at] != '{' || (at + 1 < s.size() && s[at + 1] == '{')) {
        const size_t next = s[at] == '{' ? at + 2 : s.find('{', at);
        const std::string chars = s[at] == '{' ? "{" : to_cp437(s.substr(at, next - at), line);
        run += chars;
        col += static_cast<int>(chars.size());
        at = next == std::string::npos ? s.size() : next;
        continue;
      }
      const size_t close = s.find('}', at);
      if (close == std::string::npos) throw SchemaError(line, "a \"{\" without \"}\"");
      const std::string tag = s.substr(at + 1, close - at - 1);
      at = close + 1;
      // Text gathered so far has to enter the stream before the code that follows it, or an
      // attribute or field would come too early.
      flush();
      static const std::pair<const char*, uint8_t> kAttributes[] = {{"b", 1}, {"u", 2}, {"bu", 3}};
      bool attribute = false;
      for (auto [name, bits] : kAttributes) {
        // A leading slash switches the attribute off: "bu" sets both bits, 1 + 2 = 3, and "/bu"
        // clears both.
        if (tag == name || tag == std::string("/") + name) {
          w.attribute(bits, tag[0] != '/');
          attribute = true;
        }
      }
      if (attribute) continue;
      int number = 0;
      try {
        // A tag that is no number leaves number at 0, and the lookup below then refuses it unless
        // the panel has a field 0.
        number = std::stoi(tag);
      } catch (const std::exception&) {
      }
      auto width = widths.find(number);
      if (width == widths.end()) throw SchemaError(line, "{" + tag + "} names no field of the panel");
      if (out.fields.count(number)) throw SchemaError(line, "field " + tag + " stands twice in the text");
      out.fields[number] = {col, static_cast<int>(r)};
      const uint8_t code[] = {kFieldMarkerKind, static_cast<uint8_t>(width->second), 0,
                              static_cast<uint8_t>(number)};
      w.code(code);
      col += width->second;
    }
    flush();
    // A line may fill the window exactly. The check is made on columns, so {1} counts with its
    // field's width and not with its three characters.
    if (col > p.width) {
      throw SchemaError(line, "the line is " + std::to_string(col) + " columns wide, the window " +
                                  std::to_string(p.width));
    }
  }
  if (static_cast<int>(p.text.size()) > p.height) {
    throw SchemaError(p.text_line, "the text has " + std::to_string(p.text.size()) +
                                       " lines, the window " + std::to_string(p.height));
  }
  out.stream = w.finish();
  return out;
}

// Sets a property of a field; one that would make the field's
// descriptor outgrow its 255 bytes is refused at `line`.
void put_property(PanelDefinition& d, int field, uint8_t tag, std::span<const uint8_t> data,
                  int line) {
  if (!d.set_property(field, tag, data)) {
    throw SchemaError(line, "field " + std::to_string(field) +
                                ": its description, columns and calculations take more than 255 bytes");
  }
}

// A date field's year window (property 13): the schema's, else the
// default that places two-digit years in the century nearest today.
void put_year_window(PanelDefinition& d, const FieldEntry& e, const SchemaField& f,
                     int default_window) {
  // The first letter of the picture decides whether this is a date. Another kind of field passes
  // silently unless the schema names a year window for it.
  const bool date = !f.picture.empty() && (f.picture[0] == 'D' || f.picture[0] == 'd');
  if (!date) {
    if (f.year_window) throw SchemaError(f.line, "only date fields have a year window");
    return;
  }
  // Stored even when it is the default, because a date field without the property is read as
  // having window 0.
  const uint8_t window = static_cast<uint8_t>(f.year_window.value_or(default_window));
  put_property(d, e.number, kSmallNumberProperty, std::span<const uint8_t>(&window, 1), f.line);
}

// Sets the counter of an automatically numbered field.
void set_counter(PanelDefinition& d, const FieldEntry& e, int64_t value) {
  set_auto_number_counter(d, e, decimal_from_int32(static_cast<int32_t>(value), 0));
}

// An object a field's property points to, stored when the files are
// written: a calculation's code and source, a constant, range bounds.
struct PendingProperty {
  int field = 0;
  uint8_t tag = 0;
  uint8_t kind = 0;  // 3 calculation, 1 constant, 2 range
  std::vector<uint8_t> first;   // code, the constant, the bounds
  std::vector<uint8_t> second;  // the calculation's source
};

// A panel between the checks and the writing. Its definition still lacks index roots and pointers
// to stored objects, which create_database adds once the files exist; pending lists the properties
// whose objects must be stored first.
struct BuiltPanel {
  PanelDefinition definition;
  std::vector<uint8_t> screen_text;
  std::vector<PendingProperty> pending;
};

// What compiling the schema's calculations needs.
struct Compiling {
  const CalcCompiler* compiler;
  const NationalSettings& national;
  // The year window of date fields that name none.
  int year_window = 0;
};

// Returns the code and leaves the converted source in source. Both are stored, as
// describe_database rebuilds the schema text from the source and does not look at the code.
std::vector<uint8_t> compiled(const Compiling& c, const std::string& text, int line,
                              std::vector<uint8_t>& source) {
  if (c.compiler == nullptr) {
    throw SchemaError(line, "calculations need the keyword list of a system file");
  }
  source = calculation_source_from_text(to_cp437(text, line));
  CompileResult r = c.compiler->compile(source);
  if (!r.ok()) {
    throw SchemaError(line, "the calculation \"" + text + "\" has error " +
                                std::to_string(r.error.number) + " at column " +
                                std::to_string(r.error.where.column));
  }
  if (r.code.empty()) throw SchemaError(line, "the calculation \"" + text + "\" is empty");
  return r.code;
}

void add_calculations(const SchemaField& f, PanelDefinition& d, const Compiling& c,
                      std::vector<PendingProperty>& pending) {
  // A calculation and an initial value share one property, told apart by its kind byte, so a field
  // can hold one of them; condition and range share another in the same way.
  if (!f.calculation.empty() && !f.initial.empty()) {
    throw SchemaError(f.line, "a field has a calculation or an initial value, not both");
  }
  if (!f.condition.empty() && f.range) {
    throw SchemaError(f.line, "a field is checked by a condition or a range, not both");
  }
  if (!f.calculation.empty()) {
    PendingProperty p{f.number, kCalculationProperty, 3, {}, {}};
    p.first = compiled(c, f.calculation, f.line, p.second);
    pending.push_back(std::move(p));
  } else if (!f.initial.empty()) {
    pending.push_back({f.number, kCalculationProperty, 1, counted_text(to_cp437(f.initial, f.line)), {}});
  }
  if (!f.condition.empty()) {
    PendingProperty p{f.number, kValidationProperty, 3, {}, {}};
    p.first = compiled(c, f.condition, f.line, p.second);
    pending.push_back(std::move(p));
  } else if (f.range) {
    const FieldEntry e = *d.field(f.number);
    // Bounds take the stored form of the field itself: each is typed into a scratch record and its
    // bytes are copied out before the next overwrites them. A field of 2 bytes gives 4, the first
    // bound in front, and describe_database splits them in half again.
    std::vector<uint8_t> record = empty_record(d);
    std::vector<uint8_t> bounds;
    for (const std::string& bound : {f.range->first, f.range->second}) {
      if (!set_field_from_text(d, e, record, to_cp437(bound, f.line), c.national)) {
        throw SchemaError(f.line, "\"" + bound + "\" is no value of the field");
      }
      std::span<const uint8_t> b = field_bytes(e, std::span<const uint8_t>(record));
      bounds.insert(bounds.end(), b.begin(), b.end());
    }
    pending.push_back({f.number, kValidationProperty, 2, bounds, {}});
  }
  if ((!f.condition.empty() || f.range) && f.validation_timing == 0) {
    throw SchemaError(f.line, "a checked field needs \"validate entry\" or \"validate commit\"");
  }
}

// The steps depend on each other: widths come from the pictures, the text needs widths to find the
// column of each marker, fields take their places from the text, and indexes can check key fields
// once the fields are in the definition. Nothing is stored here, so pointers stay open.
BuiltPanel build_panel(const SchemaPanel& p, const Compiling& compiling) {
  const NationalSettings& national = compiling.national;
  BuiltPanel b{PanelDefinition::new_panel(p.number, 0), {}, {}};
  PanelDefinition& d = b.definition;
  d.set_u8(PanelDefinition::kOriginColumnAt, static_cast<uint8_t>(p.col));
  d.set_u8(PanelDefinition::kOriginRowAt, static_cast<uint8_t>(p.row));
  d.set_u8(PanelDefinition::kWidthAt, static_cast<uint8_t>(p.width));
  d.set_u8(PanelDefinition::kHeightAt, static_cast<uint8_t>(p.height));
  d.set_flags(static_cast<uint8_t>(p.flags | PanelDefinition::kLaidOut));

  std::map<int, int> widths;
  for (const SchemaField& f : p.fields) {
    if (f.marker) {
      // A link marker has no picture, so its width is fixed at one column, the same as the 1 by 1
      // rectangle it gets below.
      widths[f.number] = 1;
      continue;
    }
    std::optional<Picture> picture = picture_try_parse(f.picture, national);
    if (!picture) throw SchemaError(f.line, "\"" + f.picture + "\" is no usable picture");
    widths[f.number] = std::max(1, picture->width);
  }
  const LaidOutText text = lay_out_text(p, widths);
  b.screen_text = p.text.empty() ? std::vector<uint8_t>{} : text.stream;

  for (const SchemaField& f : p.fields) {
    Position at{f.col, f.row};
    // A field gets its place from its marker in the text or from "at", not from both. A negative
    // f.col means that the schema gave no "at".
    if (auto m = text.fields.find(f.number); m != text.fields.end()) {
      if (f.col >= 0) throw SchemaError(f.line, "field " + std::to_string(f.number) +
                                                    " has a place in the text and \"at\" as well");
      at = m->second;
    } else if (f.col < 0) {
      throw SchemaError(f.line, "field " + std::to_string(f.number) +
                                    " has no place: put {" + std::to_string(f.number) +
                                    "} in the text or give \"at COLUMN ROW\"");
    }
    if (f.marker) {
      // A marker field is added directly, so its fit is checked here; the other branch relies on
      // add_field_from_picture, which returns 0 or less when it cannot place the field.
      if (at.col >= p.width || at.row >= p.height) {
        throw SchemaError(f.line, "the field does not fit in the window");
      }
      FieldEntry e;
      e.number = static_cast<uint8_t>(f.number);
      e.options = kLinkMarker;
      d.add_field(e, at.col, at.row);
      const uint8_t rectangle[] = {1, 1};
      d.set_property(f.number, kRectangleProperty, rectangle);
    } else {
      const int n = add_field_from_picture(d, f.picture, at.col, at.row, f.derived, national, f.number);
      if (n <= 0) throw SchemaError(f.line, "the picture does not fit in the window there");
    }
    uint8_t options_on = 0, flags_on = 0;
    if (f.required) options_on |= FieldEntry::kRequired;
    if (f.protected_field) options_on |= FieldEntry::kProtected;
    if (f.hidden) flags_on |= FieldEntry::kHidden;
    // Timing values go into the same flag byte that holds bit 0x01 for reserve_number, so the two
    // are kept from meeting in one field.
    if (f.auto_number && f.timing != 0) {
      throw SchemaError(f.line, "an automatically numbered field has no calculation timing");
    }
    flags_on |= static_cast<uint8_t>(f.timing | f.validation_timing);
    if (f.auto_number) flags_on |= FieldEntry::kAutoNumbered | (f.reserve_number ? 0x01 : 0);
    set_field_options(d, f.number, options_on, 0, flags_on, 0);
    // e is a copy, so it is taken after set_field_options; one taken before would not show the new
    // options and flags.
    const FieldEntry e = *d.field(f.number);
    if (f.auto_number) {
      if (!e.is_decimal() && !e.is_integer()) {
        throw SchemaError(f.line, "only number fields are numbered automatically");
      }
      set_counter(d, e, *f.auto_number);
    }
    if (f.auto_advance || f.right_aligned) {
      FieldDescriptor desc = *d.descriptor(e);
      desc.flags = static_cast<uint8_t>((f.auto_advance ? FieldDescriptor::kAutoAdvance : 0) |
                                        (f.right_aligned ? FieldDescriptor::kRightAligned : 0));
      d.put_descriptor(e, desc);
    }
    if (!f.description.empty()) {
      put_property(d, f.number, kDescriptionProperty, counted_text(to_cp437(f.description, f.line)),
                   f.line);
    }
    put_year_window(d, e, f, compiling.year_window);
    if (!f.list_columns.empty()) {
      auto has_field = [&](int n) {
        return std::any_of(p.fields.begin(), p.fields.end(), [&](const SchemaField& g) { return g.number == n; });
      };
      // The first number names one of this panel's own indexes. The schema's list is searched
      // because the definition gets its indexes after this loop.
      if (!std::any_of(p.indexes.begin(), p.indexes.end(),
                       [&](const SchemaIndex& x) { return x.number == f.list_columns[0]; })) {
        throw SchemaError(f.line, "columns: the panel has no index " + std::to_string(f.list_columns[0]));
      }
      for (size_t i = 1; i < f.list_columns.size(); ++i) {
        if (!has_field(f.list_columns[i])) {
          throw SchemaError(f.line, "column field " + std::to_string(f.list_columns[i]) + " does not exist");
        }
      }
      put_property(d, f.number, kSearchTextProperty, column_list_bytes(f.list_columns), f.line);
    }
    add_calculations(f, d, compiling, b.pending);
    // The calculations' pointers are written with the files; their room
    // in the descriptor is taken now.
    for (const PendingProperty& pending : b.pending) {
      if (pending.field != f.number) continue;
      // 4 bytes are the kind and one 3-byte pointer, 7 add the pointer to the source. The final
      // property has the same length, so create_database can fill it in without the descriptor
      // growing past its limit.
      const std::vector<uint8_t> room(pending.second.empty() ? 4 : 7, 0);
      put_property(d, f.number, pending.tag, room, f.line);
    }
  }
  for (const SchemaIndex& x : p.indexes) {
    PanelIndex index;
    index.number = static_cast<uint8_t>(x.number);
    index.flags = PanelIndex::kMaintained |
                  (x.conditions.empty() ? 0 : PanelIndex::kConditional);
    for (int f : x.keys) {
      if (!d.field(f)) throw SchemaError(x.line, "key field " + std::to_string(f) + " does not exist");
      index.key_fields.push_back(static_cast<uint8_t>(f));
    }
    for (int f : x.conditions) {
      if (!d.field(f)) throw SchemaError(x.line, "condition field " + std::to_string(f) + " does not exist");
      index.condition_fields.push_back(static_cast<uint8_t>(f));
    }
    d.put_index(index);
  }
  return b;
}

void add_links(const SchemaPanel& p, PanelDefinition& d, const std::map<int, BuiltPanel>& all) {
  // Start and index may be 0 for none; otherwise they are looked up in the target panel, while the
  // key fields belong to the panel that holds the link. A panel may also link to itself, since it
  // is in the map too.
  for (const SchemaLink& l : p.links) {
    if (!d.field(l.field)) throw SchemaError(l.line, "field " + std::to_string(l.field) + " does not exist");
    auto target = all.find(l.panel);
    if (target == all.end()) throw SchemaError(l.line, "panel " + std::to_string(l.panel) + " does not exist");
    if (l.index != 0 && !target->second.definition.index(l.index)) {
      throw SchemaError(l.line, "panel " + std::to_string(l.panel) + " has no index " +
                                    std::to_string(l.index));
    }
    if (l.start != 0 && !target->second.definition.field(l.start)) {
      throw SchemaError(l.line, "panel " + std::to_string(l.panel) + " has no field " +
                                    std::to_string(l.start));
    }
    LinkDefinition link;
    link.target_panel = static_cast<uint8_t>(l.panel);
    link.start_field = static_cast<uint8_t>(l.start);
    link.index = static_cast<uint8_t>(l.index);
    link.options = static_cast<uint8_t>((l.style & LinkDefinition::kStyleMask) |
                                        (l.list_window ? LinkDefinition::kListWindow : 0));
    for (int f : l.keys) {
      if (!d.field(f)) throw SchemaError(l.line, "key field " + std::to_string(f) + " does not exist");
      link.key_fields.push_back(static_cast<uint8_t>(f));
    }
    for (int v : l.window) link.window.push_back(static_cast<uint8_t>(v));
    set_link(d, l.field, link);
    if (!l.columns.empty()) {
      // The stored list begins with the link's index, as column_list_bytes expects: index 2 with
      // columns 4 and 6 is kept as 2, 4, 6. describe_database drops that first number again.
      std::vector<int> columns{l.index};
      for (int f : l.columns) {
        if (!target->second.definition.field(f)) {
          throw SchemaError(l.line, "panel " + std::to_string(l.panel) + " has no field " + std::to_string(f));
        }
        columns.push_back(f);
      }
      put_property(d, l.field, kLinkSearchProperty, column_list_bytes(columns), l.line);
    }
  }
  d.link_navigation();
}

// Posting targets name link fields, so they follow the links.
void add_postings(const SchemaPanel& p, PanelDefinition& d, const std::map<int, BuiltPanel>& all) {
  for (const SchemaField& f : p.fields) {
    for (const SchemaPosting& posting : f.postings) {
      const FieldEntry e = *d.field(f.number);
      if (!e.is_integer() && !e.is_decimal()) {
        throw SchemaError(f.line, "only number fields post their values");
      }
      std::optional<FieldEntry> lf = d.field(posting.link_field);
      // A posting travels through a link of the same panel, and the link decides which panel the
      // target field is looked up in. all.at finds that panel because add_links has refused links
      // to panels that do not exist.
      std::optional<LinkDefinition> link = lf ? d.link(*lf) : std::nullopt;
      if (!link) {
        throw SchemaError(f.line, "field " + std::to_string(posting.link_field) + " has no link to post through");
      }
      const PanelDefinition& target = all.at(link->target_panel).definition;
      std::optional<FieldEntry> tf = target.field(posting.target_field);
      if (!tf || (!tf->is_integer() && !tf->is_decimal())) {
        throw SchemaError(f.line, "panel " + std::to_string(link->target_panel) + " has no number field " +
                                      std::to_string(posting.target_field));
      }
      // Kept as three bytes per posting, which describe_database reads back in steps of 3: 1 for
      // subtract or 0, the link field, the target field. Subtracting through link 5 into field 8
      // is 1, 5, 8.
      add_posting_target(d, f.number, posting.subtract ? 1 : 0, static_cast<uint8_t>(posting.link_field),
                         static_cast<uint8_t>(posting.target_field));
    }
  }
}

// The screen text back as schema lines, with where its field markers
// stand.
void stream_to_text_lines(std::span<const uint8_t> stream, std::vector<std::string>& lines,
                          std::map<int, Position>& markers) {
  // The list starts with one empty line so that lines.back() is valid for the first item; an empty
  // stream therefore gives one empty line.
  lines.assign(1, "");
  int col = 0;
  ContentReader reader(stream);
  for (ContentItem item = reader.next(); item.kind != ContentItem::Kind::kEnd; item = reader.next()) {
    switch (item.kind) {
      case ContentItem::Kind::kLineBreak:
        lines.emplace_back();
        col = 0;
        break;
      case ContentItem::Kind::kRun:
        for (uint8_t c : item.bytes) {
          // Done byte by byte because a brace is doubled for lay_out_text and a code page byte can
          // become several UTF-8 bytes, while col must go up by one in either case.
          lines.back() += c == '{' ? "{{" : to_utf8(std::string(1, static_cast<char>(c)));
          ++col;
        }
        break;
      case ContentItem::Kind::kCode: {
        std::span<const uint8_t> data = item.bytes;
        // The length check guards data[4], whose lowest bit says whether the attribute goes on or
        // off. Codes of other kinds or sizes are left out of the text.
        if (data.size() == 5 && data[0] == kAttributeCodeKind && data[1] >= 1 && data[1] <= 3) {
          static const char* kNames[] = {"", "b", "u", "bu"};
          lines.back() += std::string("{") + ((data[4] & 1) ? "" : "/") + kNames[data[1]] + "}";
        } else if (data.size() >= 4 && data[0] == kFieldMarkerKind) {
          lines.back() += "{" + std::to_string(data[3]) + "}";
          markers[data[3]] = {col, static_cast<int>(lines.size()) - 1};
          col += data[1];
        }
        break;
      }
      default:
        break;
    }
  }
}

// The next number of an automatically numbered field.
int64_t counter_value(const PanelDefinition& d, const FieldEntry& e) {
  const std::optional<PackedDecimal> c = auto_number_counter(d, e);
  // A field with no counter counts as 0, so in store_records a given number of 0 or more sets one.
  return c ? decimal_to_int32(*c) : 0;
}

// A long text of a schema record: stored into the text file, and its
// pointer put into the record, once the text file exists.
struct PendingText {
  FieldEntry field;
  std::vector<uint8_t> stream;
};

// Long texts are edited with doubled length bytes and a leading line
// break; a text that would not fit in 16-bit positions there could never
// be opened.
bool fits_the_editor(std::span<const uint8_t> stream) {
  // Starts at 1 for the leading line break. A run of n characters takes n + 1 bytes in the stream
  // and n + 2 in the editor; the byte 255 stands alone and takes 1. The run "abc" followed by a
  // 255 counts 1 + 5 + 1 = 7. A 0 ends the stream.
  size_t bytes = 1;
  for (size_t at = 0; at < stream.size() && stream[at] != 0;) {
    const size_t item = stream[at] == 255 ? 1 : size_t{stream[at]} + 1;
    bytes += item + (stream[at] == 255 ? 0 : 1);
    at += item;
  }
  return bytes <= 64500;
}

// The values a `record` line gives, in the panel's layout, read as they
// would be typed. The automatic numbers, calculations and postings come
// when the record entry stores it. Long texts go to `texts`.
std::vector<uint8_t> build_record(const PanelDefinition& d, const SchemaRecord& r,
                                  const NationalSettings& national,
                                  std::vector<PendingText>& texts) {
  std::vector<uint8_t> record = empty_record(d);
  for (const auto& [number, value] : r.values) {
    const std::optional<FieldEntry> f = d.field(number);
    const std::string field = "field " + std::to_string(number);
    if (!f) throw SchemaError(r.line, field + " does not exist");
    if (f->kind() != kPlainField && f->kind() != kLinkedField) {
      throw SchemaError(r.line, field + " is not stored");
    }
    // Checked before the ordinary conversion, as the record holds a pointer for a long text, not
    // its characters. The pointer is filled in by create_database; an empty text is not queued and
    // leaves the field as empty_record made it.
    if (f->is_long_text()) {
      const std::optional<std::vector<uint8_t>> stream =
          stream_from_escaped(to_cp437(value, r.line));
      if (!stream) {
        throw SchemaError(r.line, "\"" + value + "\": a backslash in a long text starts \\n, "
                                  "\\t or \\\\");
      }
      if (!fits_the_editor(*stream)) throw SchemaError(r.line, field + ": the text is too long");
      if (!stream->empty()) texts.push_back({*f, *stream});
      continue;
    }
    if (!set_field_from_text(d, *f, record, to_cp437(value, r.line), national)) {
      throw SchemaError(r.line, "\"" + value + "\" is no value of " + field);
    }
  }
  return record;
}

// Why the record entry refused a record line.
std::string refusal_text(const EntryResult& refusal) {
  const std::string field = "field " + std::to_string(refusal.field);
  switch (refusal.outcome) {
    case EntryOutcome::kStored: break;
    case EntryOutcome::kDuplicateKey:
      return "another record has the same key in index " + std::to_string(refusal.index);
    case EntryOutcome::kRequiredFieldEmpty: return field + " is required";
    case EntryOutcome::kFieldInvalid: return field + " fails its check";
    case EntryOutcome::kNoLinkedRecord: return field + " links to no record";
    case EntryOutcome::kDiskFull: return "the disk is full";
    case EntryOutcome::kLockRefused: return "the database is locked";
    case EntryOutcome::kChangedMeanwhile:
    case EntryOutcome::kRecordGone: return "the record changed while it was stored";
  }
  return "the record was not stored";
}

// Stores the schema's records in their order through the record entry,
// as if typed into new records: automatic numbers drawn (a value given
// for one stays and moves its counter past it), calculations by their
// timing, checks, links, postings. A refused record ends the run.
void store_records(Env& env, Storage& storage, const Schema& schema,
                   const std::map<int, std::vector<std::vector<uint8_t>>>& records,
                   const NewDatabaseTables& tables, const CalcConventions& conventions) {
  // The helpers are made in order of need: calculations take the evaluator, record changes take
  // the calculations, postings take the changes, and the entry takes the last three.
  PanelStore panels(storage);
  const Collation collation(tables.collating, tables.upper_case);
  QuietCalcMessages messages;
  CalcEvaluator evaluator(conventions, messages, env);
  FieldCalculations calculations(storage, panels, evaluator, collation, conventions.national);
  const bool read_only = false;
  OpenPanels open(storage, panels, collation, read_only);
  RecordChanges changes({storage, panels, open, calculations, {}});
  Posting posting({storage, panels, open, changes, calculations, collation, {}, {}});
  RecordEntry entry({env, storage, panels, open, collation, calculations, changes, posting, {}, {}});
  for (const SchemaPanel& p : schema.panels) {
    auto built = records.find(p.number);
    if (built == records.end()) continue;
    panels.select(p.number);
    OpenPanels::Pushed pushed(open, panels.existing(p.number));
    OpenPanel& o = pushed.panel();
    for (size_t i = 0; i < built->second.size(); ++i) {
      const SchemaRecord& r = p.records[i];
      entry.start_new(o, read_only);
      std::vector<FieldEntry> given_numbers;
      // start_new has filled the working record; the fields named on the line are copied over it,
      // so the others keep what it put there.
      for (const auto& given : r.values) {
        const FieldEntry f = *o.definition.field(given.first);
        const std::span<const uint8_t> value = field_bytes(f, std::span<const uint8_t>(built->second[i]));
        std::ranges::copy(value, field_bytes(f, std::span<uint8_t>(o.state.working)).begin());
        if (f.is_auto_numbered()) {
          // With its bit cleared, the field draws no number when the record is stored, and the
          // given value stays.
          o.state.numbers_at_store.reset(f.number);
          given_numbers.push_back(f);
        }
      }
      if (const EntryResult result = entry.store(o); !result.stored()) {
        throw SchemaError(r.line, refusal_text(result));
      }
      if (given_numbers.empty()) continue;
      // The definition is read again because storing the record can have moved counters in it.
      // With a counter at 5, a given 10 moves it to 11 and a given 3 leaves it. refresh then
      // brings the open panel up to date for the next record.
      PanelDefinition fresh = panels.existing(p.number);
      for (const FieldEntry& f : given_numbers) {
        const int64_t v = decimal_to_int32(field_decimal(f, o.state.working));
        if (v >= counter_value(fresh, f)) set_counter(fresh, f, v + 1);
      }
      panels.save(fresh);
      open.refresh(o);
    }
  }
}

}  // namespace

// A report as it is stored, checked against the panels it names.
LoadedReport build_report(const SchemaReport& r, const std::map<int, BuiltPanel>& panels,
                          const NationalSettings& national) {
  LoadedReport out{r.definition, to_cp437(r.name, r.line), {}, to_cp437(r.file_name, r.line), {}};
  const PanelDefinition& panel = panels.at(r.definition.panel()).definition;
  if (const int order = r.definition.order_index(); order != 0) {
    const std::vector<PanelIndex> indexes = panel.indexes();
    if (std::none_of(indexes.begin(), indexes.end(),
                     [&](const PanelIndex& x) { return x.number == order; })) {
      throw SchemaError(r.line, "the panel has no index " + std::to_string(order));
    }
  }
  std::vector<SelectionCondition> conditions;
  for (const SchemaReport::Condition& c : r.selection) {
    std::optional<FieldEntry> f = panel.field(c.field);
    if (!f || !takes_condition(*f))
      throw SchemaError(c.line, "field " + std::to_string(c.field) + " cannot take a condition");
    const ParsedCondition parsed = parse_condition(panel, *f, to_cp437(c.text, c.line), national);
    if (!parsed.valid) throw SchemaError(c.line, "\"" + c.text + "\" is no condition of the field");
    // A text can be valid and still give no condition; it is then left out. With no condition
    // left, out.selection stays empty, and describe_database takes that as no selection.
    if (parsed.condition) conditions.push_back(*parsed.condition);
  }
  if (!conditions.empty())
    out.selection = RecordSelection(r.definition.panel(), std::move(conditions)).encode();
  if (r.body.empty()) return out;
  std::string text;
  for (size_t i = 0; i < r.body.size(); ++i) {
    // Each line is converted by itself so that a bad character is reported at its own line; an
    // error found in the joined text can name just the first line of the body.
    text += to_cp437(r.body[i], r.body_line + static_cast<int>(i));
    if (i + 1 < r.body.size()) text += '\n';
  }
  ReportBody body = report_body_from_text(text, national);
  if (!body.error.empty()) throw SchemaError(r.body_line, body.error);
  out.body = std::move(body.stream);
  return out;
}

// Starts from built-in tables and replaces them when a system file can be opened and read. If it
// cannot, the caller still gets the defaults, but without keywords, and compiled() then refuses
// any calculation in the schema.
DatabaseDefaults database_defaults(Env& env, const std::string& system_file) {
  DatabaseDefaults defaults;
  NewDatabaseTables& t = defaults.tables;
  const KeyTables keys = KeyTables::delivered();
  NationalTables national;
  national.upper_case = NationalSettings::default_upper_case_table();
  national.alt_letters = keys.alt_letters;
  national.ctrl_letters = keys.ctrl_letters;
  // Sorting by the upper-case table gives a and A the same weight, so the default order ignores
  // case.
  for (int c = 0; c < 256; ++c) national.collating[c] = national.upper_case[c];
  std::array<uint8_t, 256> printer{};
  for (int c = 0; c < 256; ++c) printer[c] = static_cast<uint8_t>(c);
  if (!system_file.empty() && env.file_exists(system_file)) {
    QuietNotices notices(env);
    Storage storage(env, notices);
    if (storage.files().open_by_name(kSystemFileNumber, system_file, 32, kModeReadDenyWrite,
                                     FileTable::Fallback::kNone)) {
      SystemFile file(storage.system_store());
      // ErrorAbort is swallowed below: tables assigned before it stay and the rest keep their
      // built-in values.
      try {
        if (file.load_directory()) {
          national = file.national_tables(national);
          printer = file.printer_table();
          defaults.keywords = file.screen(SystemFileContents::kKeywordScreen);
        }
      } catch (const ErrorAbort&) {
      }
    }
  }
  t.collating = national.collating;
  t.upper_case = national.upper_case;
  t.alt_letters = national.alt_letters;
  t.ctrl_letters = national.ctrl_letters;
  t.month_names[0] = 36;
  // Byte 0 above is the length of 12 names of 3 letters; at most 36 bytes are copied, fewer if the
  // source is shorter, so the array behind the length byte is not overrun.
  std::copy_n(national.months.begin(), std::min<size_t>(36, national.months.size()),
              t.month_names.begin() + 1);
  const uint8_t attributes[5] = {0x07, 0x0F, 0x01, 0x09, 0x70};
  NationalSettings settings;
  t.settings = settings.new_settings_object(attributes);
  t.settings[9] = 1;  // the status-line clock on
  t.printer_table = printer;
  return defaults;
}

void create_database(Env& env, const Schema& schema, const std::string& structure_path,
                     const DatabaseDefaults& defaults) {
  const NewDatabaseTables& tables = defaults.tables;
  NationalSettings national;
  national.upper_case_table = tables.upper_case;
  CalcConventions conventions;
  conventions.national = national;
  conventions.collating = tables.collating;
  const KeywordList keywords = KeywordList::parse(defaults.keywords);
  std::optional<CalcCompiler> compiler;
  if (keywords.size() > 0) compiler.emplace(keywords, conventions);
  // Two-digit years of new date fields mean the nearest century to
  // today: in 2026 00..75 are 2000..2075 and 76..99 are 1976..1999.
  const int year_window = (env.local_time().year % 100 + 50) % 100;
  const Compiling compiling{compiler ? &*compiler : nullptr, national, year_window};
  // Everything is built in memory and checked before a file is written.
  std::map<int, BuiltPanel> panels;
  // Three passes over the panels: links look into target panels that may come later in the schema,
  // and postings look up links and number fields in other panels.
  for (const SchemaPanel& p : schema.panels) panels.emplace(p.number, build_panel(p, compiling));
  for (const SchemaPanel& p : schema.panels) add_links(p, panels.at(p.number).definition, panels);
  for (const SchemaPanel& p : schema.panels) add_postings(p, panels.at(p.number).definition, panels);
  std::map<int, std::vector<std::vector<uint8_t>>> records;
  std::map<int, std::vector<std::vector<PendingText>>> record_texts;
  for (const SchemaPanel& p : schema.panels) {
    for (const SchemaRecord& r : p.records) {
      std::vector<PendingText> texts;
      // One record and one list of texts are added per schema line, empty lists included, so
      // position i means the same line in both maps and in p.records.
      records[p.number].push_back(
          build_record(panels.at(p.number).definition, r, national, texts));
      record_texts[p.number].push_back(std::move(texts));
    }
  }
  std::vector<LoadedReport> reports;
  for (const SchemaReport& r : schema.reports) reports.push_back(build_report(r, panels, national));
  std::map<std::string, int> data_files;
  for (const SchemaPanel& p : schema.panels) {
    std::string upper = data_file_in("", p);
    // File names are compared without regard to case, as DOS does: items.dat and ITEMS.DAT would
    // be the same file.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (data_files.count(upper)) throw SchemaError(p.line, "two panels use the data file " + p.data_file);
    data_files[upper] = p.number;
  }
  if (env.file_exists(structure_path)) {
    throw SchemaError(0, structure_path + " exists already");
  }

  const std::string directory(directory_part(structure_path));
  std::vector<std::string> created;  // removed again when the run fails
  QuietNotices notices(env);
  try {
    // Storage lives inside the try block, so when an exception leaves it the destructor runs
    // before the handler removes the files.
    Storage storage(env, notices);
    FileTable& files = storage.files();
    auto open = [&](int number, const std::string& path, uint16_t record_length) {
      // A file that exists already is refused before it can enter created, and a path is added
      // once its file has been opened, so the handler's removals stay with files of this run.
      if (env.file_exists(path)) throw SchemaError(0, path + " exists already");
      if (Status s = files.open_by_name(number, path, record_length, kModeExclusiveReadWrite,
                                        FileTable::Fallback::kNone);
          !s) {
        throw SchemaError(0, "cannot create " + path + " (DOS error " + std::to_string(s.dos_code()) + ")");
      }
      created.push_back(path);
    };
    open(kStructureFileNumber, structure_path, 32);
    write_new_structure(storage.structure_store(), tables);
    open(kTextFileNumber, companion_path(structure_path, "TXX"), 32);
    storage.text_store().initialize();
    open(kIndexFileNumber, companion_path(structure_path, "IND"), 0);
    // Every index starts as an empty tree.
    IndexEngine engine(storage.cache(), files);
    for (auto& [number, built] : panels) {
      // index is a copy, so the root is written back with put_index. This comes before the
      // definitions are stored, as their bytes must already hold the roots.
      for (PanelIndex index : built.definition.indexes()) {
        index.root = engine.create_tree();
        built.definition.put_index(index);
      }
    }

    ObjectStore& store = storage.structure_store();
    for (const SchemaPanel& p : schema.panels) {
      PanelDefinition& d = panels.at(p.number).definition;
      // Pointers to the name, title, calculations, help and screen text go into the definition
      // first; store_definition further down takes its bytes as they are at that moment, so a
      // pointer set after it would not be saved.
      d.set_u24(PanelDefinition::kDataFileNameAt, store.store(counted_text(p.data_file, true)));
      if (!p.title.empty()) {
        d.set_u24(PanelDefinition::kSecondTextAt, store.store(counted_text(to_cp437(p.title, p.line))));
      }
      for (const PendingProperty& pending : panels.at(p.number).pending) {
        // Kind in byte 0, the pointer to the first object in bytes 1 to 3 and, for a calculation,
        // the one to its source in bytes 4 to 6. This replaces the zeros that build_panel put
        // there under the same tag.
        std::vector<uint8_t> data = {pending.kind, 0, 0, 0};
        put_u24(&data[1], store.store(pending.first));
        if (!pending.second.empty()) {
          data.resize(7);
          put_u24(&data[4], store.store(pending.second));
        }
        d.set_property(pending.field, pending.tag, data);
      }
      for (const SchemaField& f : p.fields) {
        if (f.help.empty()) continue;
        const FieldEntry e = *d.field(f.number);
        FieldDescriptor desc = *d.descriptor(e);
        desc.text = store.store(ContentWriter().text(to_cp437(f.help, f.line)).finish());
        d.put_descriptor(e, desc);
      }
      const std::vector<uint8_t>& text = panels.at(p.number).screen_text;
      if (!text.empty()) d.set_u24(PanelDefinition::kScreenTextAt, store.store(text));
      // The stored definition's pointer goes into the panel list under the panel's number, and
      // PanelStore finds it there; store_records depends on that.
      store.array_set(store.store_definition(d.bytes()), p.number,
                      PanelStore::kPanelListRoot);

      const int data_file = data_file_number(p.number);
      open(data_file, data_file_in(directory, p),
           static_cast<uint16_t>(d.record_length()));
      files.at(data_file).flags |= FileControlBlock::kControlDirty;
    }
    if (schema.login_panel != 0) {
      // The slot holds the panel number itself, not a pointer; describe_database takes its low 16
      // bits.
      store.array_set(static_cast<uint32_t>(schema.login_panel), kLogInElement, kNationalTablesRoot);
    }
    ReportStore report_store(store);
    // Reports are appended in schema order and so get numbers 1, 2, 3, by which menu entries name
    // them. store_menus reads those slots, hence it comes after.
    for (LoadedReport& r : reports) report_store.save(report_store.count() + 1, r);
    store_menus(schema, store);
    for (auto& [panel, built] : records) {
      for (size_t i = 0; i < built.size(); ++i) {
        // The records built earlier get their pointers now that the text file is open; this has to
        // precede store_records, which copies the field's bytes into the new record.
        for (const PendingText& t : record_texts[panel][i]) {
          set_field_integer(t.field, built[i], storage.text_store().store(t.stream));
        }
      }
    }
    // The record entry keeps its undo journal beside the structure file.
    if (const std::string journal = companion_path(structure_path, "CHG"); !env.file_exists(journal)) {
      // Listed before the record entry creates it, so a failure in the middle of store_records
      // removes it too.
      created.push_back(journal);
    }
    store_records(env, storage, schema, records, tables, conventions);
    files.at(kTextFileNumber).flags |= FileControlBlock::kControlDirty;
    files.at(kIndexFileNumber).flags |= FileControlBlock::kControlDirty;
    files.flush_all();
    for (int n = 1; n < 110; ++n) {
      if (files.is_open(n)) files.close(n);
    }
  } catch (...) {
    // Only what this run made goes: files that were there stay.
    for (const std::string& path : created) (void)env.remove_file(path);
    throw;
  }
}

// The menus reached from the first one, numbered in the order they are
// met (the first menu is 1).
void describe_menus(ObjectStore& store, Schema& schema) {
  MenuStore menus(store);
  const uint32_t first = menus.first_menu();
  if (first == 0) return;
  std::vector<uint32_t> order = {first};
  // Gives a menu its number and queues it when it is new. For a first menu with submenus A and B,
  // A gets 2 and B gets 3; an entry leading back to the first finds 1, so menus that refer to each
  // other do not loop forever.
  auto number_of = [&](uint32_t p) {
    auto it = std::find(order.begin(), order.end(), p);
    if (it == order.end()) {
      order.push_back(p);
      return static_cast<int>(order.size());
    }
    return static_cast<int>(it - order.begin()) + 1;
  };
  ReportStore reports(store);
  // order grows while this loop runs, which is why it goes by index and reads size() each time;
  // iterators would be invalidated by push_back.
  for (size_t i = 0; i < order.size(); ++i) {
    const UserMenu menu = menus.load(order[i]);
    SchemaMenu m;
    m.number = static_cast<int>(i) + 1;
    m.row = menu.input_row;
    m.col = menu.input_col;
    if (menu.screen_text != 0) {
      std::vector<uint8_t> stream = menus.text(menu.screen_text);
      std::map<int, Position> none;
      stream_to_text_lines(stream, m.text, none);
    }
    for (int n = 1; n <= UserMenu::kLastNumberedEntry; ++n) {
      const MenuEntry& entry = menu.entry(n);
      if (entry.type == MenuEntryType::kEmpty) continue;
      SchemaMenuEntry e;
      e.number = n;
      e.type = static_cast<int>(entry.type);
      e.panel = entry.panel;
      e.index = entry.index;
      e.mode = entry.mode_bits;
      if (entry.type == MenuEntryType::kOpenPanel) {
        if (entry.key[0] == 0) {
          e.field = entry.key[1];
        } else {
          const std::vector<uint8_t> k = entry.key_text();
          e.key = to_utf8(std::string(k.begin(), k.end()));
        }
      }
      if (entry.type == MenuEntryType::kSubmenu && entry.object != 0) e.target = number_of(entry.object);
      if (entry.type == MenuEntryType::kRunReport) {
        // The entry holds the report's pointer, the schema its number, so the list is searched. A
        // pointer found in no slot leaves target as it was.
        for (int r = 1; r <= reports.count(); ++r) {
          if (store.array_get(r, ReportStore::kReportListRoot) == entry.object) e.target = r;
        }
      }
      if (entry.type == MenuEntryType::kOutsideProgram && entry.object != 0) {
        const std::vector<uint8_t> t = menus.text(entry.object);
        // The first byte is the count, capped at what is there: a count of 10 with 4 bytes in the
        // object gives 3 characters instead of reading past the end.
        if (!t.empty()) e.command = to_utf8(std::string(t.begin() + 1, t.begin() + 1 + std::min<size_t>(t[0], t.size() - 1)));
      }
      std::string password;
      // Zero bytes in the password become blanks and go with the trailing blanks, while a blank
      // inside stays.
      for (uint8_t c : entry.password) password += c == 0 ? ' ' : static_cast<char>(c);
      while (!password.empty() && password.back() == ' ') password.pop_back();
      e.password = to_utf8(password);
      m.entries.push_back(std::move(e));
    }
    schema.menus.push_back(std::move(m));
  }
}

Schema describe_database(Env& env, const std::string& structure_path) {
  QuietNotices notices(env);
  Storage storage(env, notices);
  // Nothing but the structure file is opened here; the data, text and index files stay closed,
  // which is why the result has no records.
  if (!storage.files().open_by_name(kStructureFileNumber, structure_path, 32, kModeSharedRead,
                                    FileTable::Fallback::kNone)) {
    throw SchemaError(0, "cannot open " + structure_path);
  }
  PanelStore store(storage);
  NationalSettings national;
  Schema schema;
  schema.login_panel = static_cast<int>(
      storage.structure_store().array_get(kLogInElement, kNationalTablesRoot) & 0xFFFF);
  for (int n : store.numbers()) {
    PanelDefinition d = store.existing(n);
    SchemaPanel p;
    p.number = n;
    p.data_file = store.data_file_name(d);
    if (uint32_t t = d.u24(PanelDefinition::kSecondTextAt); t != 0) p.title = to_utf8(store.title(n));
    p.col = d.origin_col();
    p.row = d.origin_row();
    p.width = d.width();
    p.height = d.height();
    p.flags = d.flags() & (0x80 | 0x02 | 0x01 | 0x08);
    std::map<int, Position> markers;
    if (d.screen_text() != 0) {
      const ObjectBuffer& b = storage.structure_store().read(d.screen_text());
      std::vector<uint8_t> stream(b.data().begin(), b.data().end());
      stream_to_text_lines(stream, p.text, markers);
    }
    for (const FieldEntry& e : d.fields()) {
      SchemaField f;
      f.number = e.number;
      f.marker = e.kind() == kLinkMarker;
      f.derived = e.kind() == kDerivedField;
      if (!f.marker) f.picture = d.picture(e);
      f.required = e.is_required();
      f.protected_field = e.is_protected();
      f.hidden = e.is_hidden();
      if (e.is_auto_numbered()) {
        // timing is left alone for a numbered field, matching the refusal in build_panel, so the
        // described schema can be built again.
        f.reserve_number = e.flags & 0x01;
        f.auto_number = counter_value(d, e);
      } else {
        f.timing = e.timing();
      }
      f.validation_timing = e.validation_timing();
      const FieldDescriptor desc = *d.descriptor(e);
      f.auto_advance = desc.flags & FieldDescriptor::kAutoAdvance;
      f.right_aligned = desc.flags & FieldDescriptor::kRightAligned;
      auto text_of = [&](uint8_t tag) {
        // A missing or empty property gives an empty text. Otherwise byte 0 is a count, capped by
        // the bytes that follow it.
        auto v = d.property(e, tag);
        if (!v || v->empty()) return std::string();
        return to_utf8(std::string(v->begin() + 1, v->begin() + 1 + std::min<size_t>((*v)[0], v->size() - 1)));
      };
      f.description = text_of(kDescriptionProperty);
      if (desc.text != 0) {
        const ObjectBuffer& b = storage.structure_store().read(desc.text);
        // Runs of text are joined, and line breaks and codes are dropped; create_database writes
        // help as a single piece of text. It stays in code page 437 until the loop is over and is
        // converted in one step.
        ContentReader reader(b.data());
        for (ContentItem item = reader.next(); item.kind != ContentItem::Kind::kEnd;
             item = reader.next()) {
          if (item.kind == ContentItem::Kind::kRun) f.help.append(item.bytes.begin(), item.bytes.end());
        }
        f.help = to_utf8(f.help);
      }
      // A date field without the property has window 0; it is written out
      // because a field created without the option gets today's default.
      if (auto w = d.property(e, kSmallNumberProperty); w && !w->empty()) {
        f.year_window = (*w)[0];
      } else if (!f.picture.empty() && (f.picture[0] == 'D' || f.picture[0] == 'd')) {
        f.year_window = 0;
      }
      auto object_of = [&](std::span<const uint8_t> p, size_t at) {
        std::vector<uint8_t> out;
        // A property too short for a pointer at this place gives an empty object. The result is a
        // copy, so it outlives the buffer read() hands out.
        if (p.size() >= at + 3) {
          const ObjectBuffer& b = storage.structure_store().read(get_u24(p.data() + at));
          out.assign(b.data().begin(), b.data().end());
        }
        return out;
      };
      if (auto c = d.property(e, kCalculationProperty); c && !c->empty()) {
        // Kind 3 is a calculation: the pointer at 1 leads to the code, the one at 4 to the source,
        // and the text comes from the source. Kind 1 is a constant with its counted text at
        // pointer 1.
        if ((*c)[0] == 3) f.calculation = to_utf8(calculation_text_from_source(object_of(*c, 4)));
        if ((*c)[0] == 1) {
          std::vector<uint8_t> t = object_of(*c, 1);
          if (!t.empty()) f.initial = to_utf8(std::string(t.begin() + 1, t.begin() + 1 + std::min<size_t>(t[0], t.size() - 1)));
        }
      }
      if (auto v = d.property(e, kValidationProperty); v && !v->empty()) {
        if ((*v)[0] == 3) f.condition = to_utf8(calculation_text_from_source(object_of(*v, 4)));
        if ((*v)[0] == 2) {
          const std::vector<uint8_t> bounds = object_of(*v, 1);
          const size_t n = static_cast<size_t>(e.size());
          // Both bounds must be there in full: with a field of 2 bytes, bytes 0 and 1 are the
          // first and 2 and 3 the second. Shorter data gives no range.
          if (n > 0 && bounds.size() >= 2 * n) {
            // Each bound shown as a record holding only the field: a
            // derived field has no place in the panel's records.
            FieldEntry alone = e;
            alone.options = static_cast<uint8_t>(e.options & ~FieldEntry::kKindMask);
            alone.record_offset = 0;
            auto shown = [&](size_t at) {
              const std::vector<uint8_t> record(bounds.begin() + static_cast<long>(at),
                                                bounds.begin() + static_cast<long>(at + n));
              std::string t = field_display_text(d, alone, record, national);
              t.erase(0, t.find_first_not_of(' '));
              while (!t.empty() && t.back() == ' ') t.pop_back();
              return to_utf8(t);
            };
            f.range = std::make_pair(shown(0), shown(n));
          }
        }
      }
      if (auto c = d.property(e, kSearchTextProperty)) f.list_columns = column_list_numbers(*c);
      if (auto posting = d.property(e, kPostingProperty); posting && e.is_posting()) {
        // Goes in whole groups of three; one or two bytes left over are ignored.
        for (size_t at = 0; at + 3 <= posting->size(); at += 3) {
          f.postings.push_back({(*posting)[at] == 1, (*posting)[at + 1], (*posting)[at + 2]});
        }
      }
      auto m = markers.find(e.number);
      // When the marker in the text stands where the descriptor says, f.col and f.row are left
      // unset, because build_panel refuses a field that has both a marker and "at".
      if (m == markers.end() || m->second.col != desc.col || m->second.row != desc.row) {
        f.col = desc.col;
        f.row = desc.row;
      }
      p.fields.push_back(f);
      if (std::optional<LinkDefinition> link = d.link(e)) {
        SchemaLink l;
        l.field = e.number;
        l.panel = link->target_panel;
        l.index = link->index;
        l.start = link->start_field;
        l.keys.assign(link->key_fields.begin(), link->key_fields.end());
        l.style = link->style();
        l.list_window = link->options & LinkDefinition::kListWindow;
        l.window.assign(link->window.begin(), link->window.end());
        if (auto c = d.property(e, kLinkSearchProperty)) {
          const std::vector<int> columns = column_list_numbers(*c);
          // The first number repeats the link's index, already in l.index, so the columns begin
          // with the second.
          if (columns.size() > 1) l.columns.assign(columns.begin() + 1, columns.end());
        }
        p.links.push_back(l);
      }
    }
    for (const PanelIndex& x : d.indexes()) {
      SchemaIndex i;
      i.number = x.number;
      i.keys.assign(x.key_fields.begin(), x.key_fields.end());
      i.conditions.assign(x.condition_fields.begin(), x.condition_fields.end());
      p.indexes.push_back(i);
    }
    schema.panels.push_back(std::move(p));
  }
  ReportStore reports(storage.structure_store());
  for (int n = 1; n <= reports.count(); ++n) {
    const LoadedReport loaded = reports.load(n);
    SchemaReport r;
    r.definition = loaded.definition;
    r.name = to_utf8(loaded.name);
    r.file_name = to_utf8(loaded.file_name);
    if (!loaded.selection.empty()) {
      const RecordSelection selection = RecordSelection::decode_or_abort(
          loaded.selection, "report " + std::to_string(n) + "'s record selection");
      if (std::optional<PanelDefinition> panel = store.definition(selection.panel())) {
        for (const SelectionCondition& c : selection.conditions()) {
          std::optional<FieldEntry> f = panel->field(c.field);
          if (!f) continue;  // zqtool check names what no longer fits
          r.selection.push_back({0, c.field, to_utf8(condition_text(*panel, *f, c, national))});
        }
      }
    }
    if (!loaded.body.empty()) {
      // Lines are split before the text becomes UTF-8, which shows the
      // line-feed character as a glyph.
      std::istringstream lines(report_body_to_text(loaded.body) + "\n");
      for (std::string l; std::getline(lines, l);) r.body.push_back(to_utf8(l));
    }
    schema.reports.push_back(std::move(r));
  }
  describe_menus(storage.structure_store(), schema);
  return schema;
}

}  // namespace zq
