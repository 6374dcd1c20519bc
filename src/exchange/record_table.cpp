/*
 * Turns the stored fields of a record into text cells and writes them as CSV or JSON.
 * table_columns picks the fields and their value forms, table_cell decodes a record's bytes by
 * that form into a plain value and a shown text, and TableWriter puts the cells out. The writer
 * remembers the panel and columns between calls, so columns comes before the records of each
 * panel, and finish comes once after the last. Cells and columns are matched by position alone, so
 * cells must be built in the order of the column list.
 */
#include "exchange/record_table.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp437.h"
#include "records/field_value.h"
#include "storage/content_stream.h"
#include "values/calendar.h"

namespace zq {

namespace {

// Line feeds stay line feeds (the glyph table would show them as a
// character).
std::string utf8(std::string_view cp437) {
  std::string out;
  // Converts the stretches between line feeds one at a time. For "a\nb" the first stretch is 0 to
  // 1, the second 2 to 3, which is the size and ends the loop. An empty text, or one ending in a
  // line feed, ends with an empty stretch.
  for (size_t from = 0;;) {
    const size_t end = std::min(cp437.find('\n', from), cp437.size());
    out += cp437_to_utf8(
        {reinterpret_cast<const uint8_t*>(cp437.data()) + from, end - from});
    if (end == cp437.size()) return out;
    out += '\n';
    from = end + 1;
  }
}

std::string two_digits(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", n);
  return b;
}

// Quotes only a text with a comma, a quote, a CR or an LF in it, and doubles the quotes inside:
// a"b becomes "a""b".
std::string csv_quoted(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (const char ch : s) {
    // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would pass
    // the test for control characters below. As unsigned values they are copied through unchanged.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char b[8];
          std::snprintf(b, sizeof b, "\\u%04x", c);
          out += b;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

}  // namespace

std::vector<TableColumn> table_columns(const PanelDefinition& panel,
                                       const NationalSettings& national) {
  std::vector<TableColumn> out;
  panel.for_each_field([&](const FieldEntry& f) {
    if (!f.is_stored()) return;
    out.push_back({f, value_form(panel, f, national), "f" + std::to_string(f.number)});
  });
  return out;
}

TableCell table_cell(Storage& storage, const PanelDefinition& panel,
                     const TableColumn& column, std::span<const uint8_t> record,
                     const NationalSettings& national) {
  TableCell cell;
  const FieldEntry& f = column.field;
  switch (column.form) {
    // The value comes from the raw bytes and the shown text from the picture. Only trailing blanks
    // are cut from either, so leading blanks survive, unlike in the forms that reach the end of
    // the method.
    case ValueForm::kText: {
      std::string text = field_display_text(panel, f, record, national);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      cell.shown = utf8(text);
      std::span<const uint8_t> b = field_bytes(f, record);
      std::string raw(b.begin(), b.end());
      while (!raw.empty() && raw.back() == ' ') raw.pop_back();
      cell.value = utf8(raw);
      return cell;
    }
    case ValueForm::kNumber: {
      // A copy of the settings with the point forced to ".", so the plain value does not vary with
      // the national setting while the shown text still follows it.
      NationalSettings plain = national;
      plain.decimal_point_char = '.';
      cell.value = transaction_number(field_decimal(f, record), plain);
      break;
    }
    case ValueForm::kDate: {
      const CalendarDate d =
          day_number_to_date(static_cast<DayNumber>(field_integer(f, record)));
      // Year 0 stands for no date: the value stays empty, which JSON writes as null and CSV as an
      // empty cell.
      cell.empty = d.year == 0;
      if (!cell.empty)
        cell.value = std::to_string(d.year) + "-" + two_digits(d.month) + "-" +
                     two_digits(d.day);
      break;
    }
    case ValueForm::kTime: {
      // The field holds seconds: 3725 gives 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, so
      // 01:02:05.
      const int64_t s = field_integer(f, record);
      cell.value = two_digits(static_cast<int>(s / 3600)) + ":" +
                   two_digits(static_cast<int>(s / 60 % 60)) + ":" +
                   two_digits(static_cast<int>(s % 60));
      break;
    }
    case ValueForm::kLongText: {
      const uint32_t pointer = static_cast<uint32_t>(field_integer(f, record));
      std::string text;
      // Pointer 0 means no text and must not be looked up; both texts of the cell are then empty.
      if (pointer != 0) {
        const Storage::TextLocation at = storage.locate_text(pointer);
        walk_content_stream(at.store.read(at.pointer).data(),
                            [&](std::span<const uint8_t> run, bool line_break) {
                              if (line_break) {
                                text += '\n';
                              } else {
                                text.append(run.begin(), run.end());
                              }
                              return true;
                            });
      }
      cell.value = cell.shown = utf8(text);
      return cell;
    }
  }
  std::string shown = field_display_text(panel, f, record, national);
  const size_t first = shown.find_first_not_of(' ');
  // A text of blanks alone has no first character, and substr would throw on npos, so it becomes
  // empty here.
  cell.shown = utf8(first == std::string::npos ? std::string() : shown.substr(first));
  return cell;
}

void TableWriter::columns(int panel, const std::vector<TableColumn>& columns) {
  panel_ = panel;
  columns_ = columns;
  if (format_ == Format::kJson) {
    // The bracket is written for the first panel only, so the records of several panels share one
    // array. In CSV each call writes a new header line.
    if (!opened_) out_ << "[";
    opened_ = true;
    return;
  }
  out_ << "record";
  for (const TableColumn& c : columns_)
    out_ << "," << c.name << "," << c.name << "_shown";
  out_ << "\r\n";
}

void TableWriter::record(uint32_t number, const std::vector<TableCell>& cells) {
  if (format_ == Format::kCsv) {
    out_ << number;
    for (const TableCell& c : cells)
      out_ << "," << csv_quoted(c.value) << "," << csv_quoted(c.shown);
    out_ << "\r\n";
    return;
  }
  // The separator goes before each object, not after it, so no comma is left behind the last one.
  out_ << (any_record_ ? ",\n" : "\n") << "{\"panel\": " << panel_
       << ", \"record\": " << number;
  any_record_ = true;
  for (size_t i = 0; i < cells.size() && i < columns_.size(); ++i) {
    const TableCell& c = cells[i];
    out_ << ", \"" << columns_[i].name << "\": ";
    if (c.empty) {
      out_ << "null";
    } else if (columns_[i].form == ValueForm::kNumber &&
               c.value.find('E') == std::string::npos) {
      // The value goes out unquoted as a JSON number. One written with an exponent E takes the
      // branch below and becomes a string.
      out_ << c.value;
    } else {
      out_ << json_string(c.value);
    }
    out_ << ", \"" << columns_[i].name << "_shown\": " << json_string(c.shown);
  }
  out_ << "}";
}

void TableWriter::finish() {
  if (format_ != Format::kJson) return;
  // Without a call to columns the bracket is still missing; adding it here makes the output "[]",
  // a valid empty array.
  if (!opened_) out_ << "[";
  out_ << (any_record_ ? "\n]\n" : "]\n");
}

}  // namespace zq
