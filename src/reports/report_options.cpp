/*
 * Lets the user edit a loaded report's options from a one-key menu and words the line that says
 * where the report goes. The loop in edit lets the definition force its destination, redraws the
 * whole screen, reads a key and passes the report or its definition to the helper for that key.
 * The helpers change the report in place and return no result, so edit compares the report with a
 * copy taken before the key to learn whether it changed.
 */
#include "reports/report_options.h"

#include <algorithm>

#include "values/number_entry.h"
#include "values/packed_decimal.h"
#include "values/picture.h"

namespace zq {
namespace {

constexpr uint8_t kSetMark = 251;  // a check mark in code page 437
constexpr std::string_view kLayoutPicture = "GZZ9";
constexpr int kMaxByteField = 255;
constexpr int kMaxWordField = 9999;  // what the picture holds

uint8_t upper(uint16_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : static_cast<uint8_t>(c);
}

}  // namespace

// Joins the printer part and then the file part, two blanks between them; with neither flag set
// the result is the screen text alone. Port 0 reads as port 1.
std::string ReportOptions::destination_text(const ReportDefinition& d,
                                            const std::string& file_name) {
  const uint8_t f = d.destination_flags();
  std::string out;
  if ((f & (ReportDefinition::kDiskFile | ReportDefinition::kPrinter)) == 0) {
    return p_.messages.short_text_plain(kScreenText);
  }
  if ((f & ReportDefinition::kPrinter) != 0) {
    const int port = std::max(1, d.printer_port());
    // Four texts, 226 to 229, serve eight ports: port 6 gives (6 - 1) % 4 = 1, text 227, whose
    // last character then becomes 4.
    std::string t = p_.messages.short_text_plain(kFirstPortText + (port - 1) % 4);
    // Ports 5..8 are the third and fourth of their kind.
    if (port >= 5 && !t.empty()) t.back() = port % 2 == 1 ? '3' : '4';
    out += t;
  }
  if ((f & ReportDefinition::kDiskFile) != 0) {
    if (!out.empty()) out += "  ";
    out += p_.messages.short_text_plain(
        (f & ReportDefinition::kOverwrite) != 0 ? kOverwriteText : kAppendText);
    out += "  ";
    out += p_.messages.short_text_plain(kFileLabelText);
    out += p_.host.shell_print_interface()
               ? p_.messages.short_text_plain(kShellPrintText)
               : file_name;
  }
  return out;
}

void ReportOptions::draw(const LoadedReport& r) {
  Screen& s = p_.screen;
  const ReportDefinition& d = r.definition;
  p_.windows.clear_from_row(1);
  p_.messages.show_screen(kOptionsScreen, 1, 0, Screen::kColumns, 23);
  s.set_position(kNameRow, kNameColumn);
  s.put_text(std::string_view(r.name).substr(0, kNameWidth));
  // The position is set even when the option is off, so that a sign put next, such as the minus of
  // an outside selection, lands in this row.
  auto mark = [&](int row, bool on) {
    s.set_position(row, kValueColumn);
    if (on) s.put_char(kSetMark);
  };
  // Right-aligns n in four columns: 66 gets two blanks in front. The min keeps the unsigned
  // subtraction from wrapping when the number has more than four digits.
  auto number = [&](int row, int col, int n) {
    s.set_position(row, col);
    const std::string t = std::to_string(n);
    s.put_text(std::string(4 - std::min<size_t>(4, t.size()), ' ') + t);
  };
  const uint8_t f = d.destination_flags();
  if ((f & ReportDefinition::kPrinter) != 0)
    number(kFirstOptionRow, kValueColumn, d.printer_port());
  mark(kFirstOptionRow + 1, (f & ReportDefinition::kDiskFile) != 0);
  number(kFirstOptionRow + 2, kValueColumn, d.order_index());
  mark(kFirstOptionRow + 3, (f & ReportDefinition::kUseSelection) != 0);
  if ((f & ReportDefinition::kOutsideSelection) != 0) s.put_char('-');
  mark(kFirstOptionRow + 4, (f & ReportDefinition::kOptionFive) != 0);
  mark(kFirstOptionRow + 5, (d.kind_flags() & ReportDefinition::kRawFile) != 0);
  number(kLayoutRow, kLayoutColumns[0], d.top_margin());
  number(kLayoutRow, kLayoutColumns[1], d.page_gap());
  number(kLayoutRow, kLayoutColumns[2], d.left_margin());
  number(kLayoutRow, kLayoutColumns[3], d.page_length());
  number(kLayoutRow + 1, kValueColumn, d.kind());
  if ((d.kind_flags() & ReportDefinition::kBlankAfterRecord) != 0) s.put_char('+');
  if (d.kind() == 5) {
    s.put_text("  ");
    s.put_char(d.separator(1));
    s.put_char(d.separator(2));
  }
  // Two flags tell three field lists apart: kListFields set, neither set, or kStoredFieldsOnly
  // set. A report with a body has none of the three rows marked.
  const uint8_t k = d.kind_flags();
  mark(kLayoutRow + 2, r.body.empty() && (k & ReportDefinition::kListFields) != 0);
  mark(kLayoutRow + 3,
       r.body.empty() && (k & (ReportDefinition::kListFields |
                               ReportDefinition::kStoredFieldsOnly)) == 0);
  mark(kLayoutRow + 4,
       r.body.empty() && (k & ReportDefinition::kStoredFieldsOnly) != 0);
  s.set_position(kDestinationRow, kDestinationColumn);
  s.put_text(std::string_view(destination_text(d, r.file_name))
                 .substr(0, Screen::kColumns - kDestinationColumn - 1));
}

// Works as a switch: with the printer on, the key turns it off and asks nothing. Otherwise the
// flag goes on only together with a valid port, so a wrong key leaves both as they were.
void ReportOptions::choose_printer(ReportDefinition& d) {
  uint8_t f = d.destination_flags();
  if ((f & ReportDefinition::kPrinter) != 0) {
    d.set_destination_flags(f & ~ReportDefinition::kPrinter);
    return;
  }
  if (d.kind() >= ReportDefinition::kFirstExportKind) return;
  p_.messages.message(kPortScreen);
  const Key key = p_.keyboard.read_key();
  p_.windows.message_window_close();
  if (key.is_command || key.code < '1' || key.code > '8') return;
  d.set_printer_port(key.code - '0');
  d.set_destination_flags(f | ReportDefinition::kPrinter);
}

// Only kinds below the exports can switch the file off; for an export the key asks the mode and
// name again. A mode answer other than 1 or 2 keeps the overwrite bit the report had.
void ReportOptions::choose_file(LoadedReport& r) {
  ReportDefinition& d = r.definition;
  const uint8_t f = d.destination_flags();
  if ((f & ReportDefinition::kDiskFile) != 0 &&
      d.kind() < ReportDefinition::kFirstExportKind) {
    d.set_destination_flags(f & ~ReportDefinition::kDiskFile);
    return;
  }
  uint8_t g = f | ReportDefinition::kDiskFile;
  const int mode = p_.dialogs.ask_digit(kFileModeScreen, 3);
  p_.windows.message_window_close();
  if (mode == 1) g |= ReportDefinition::kOverwrite;
  if (mode == 2) g &= ~ReportDefinition::kOverwrite;
  d.set_destination_flags(g);
  if (p_.host.shell_print_interface()) return;
  p_.messages.message_text(kFileLabelText);
  std::optional<std::string> name = p_.dialogs.edit_line_with(r.file_name);
  p_.windows.message_window_close();
  if (name) r.file_name = *name;
}

// Reads a single key, so only indexes 1 to 9 can be picked. Other keys end it silently, while a
// digit the host does not list for this panel gives the error signal.
void ReportOptions::choose_index(ReportDefinition& d) {
  const std::vector<int> indexes = p_.host.index_numbers(d.panel());
  p_.messages.message(kIndexScreen);
  p_.screen.put_text(std::to_string(d.order_index()));
  const Key key = p_.keyboard.read_key();
  p_.windows.message_window_close();
  if (key.is_command || key.code < '1' || key.code > '9') return;
  const int chosen = key.code - '0';
  if (std::find(indexes.begin(), indexes.end(), chosen) == indexes.end()) {
    p_.keyboard.error_signal();
    return;
  }
  d.set_order_index(chosen);
}

// Settles the selection bytes first and derives the use flag from them: empty bytes clear it,
// others set it. When the definition is abandoned, it returns before the report's selection or
// flags are set.
void ReportOptions::choose_selection(LoadedReport& r) {
  ReportDefinition& d = r.definition;
  const bool keep = p_.dialogs.ask_yes_no(kKeepSelectionScreen);
  p_.windows.message_window_close();
  if (keep) {
    if (r.selection.empty()) r.selection = p_.host.record_selection(d.panel());
  } else {
    std::optional<std::vector<uint8_t>> defined =
        p_.host.define_record_selection(d.panel(), r.selection);
    if (!defined) return;
    r.selection = std::move(*defined);
  }
  uint8_t f = d.destination_flags();
  const bool was = (f & ReportDefinition::kUseSelection) != 0;
  if (r.selection.empty()) {
    d.set_destination_flags(f & ~ReportDefinition::kUseSelection);
    return;
  }
  f |= ReportDefinition::kUseSelection;
  // The side is asked only when the report starts to use a selection; replacing one already in use
  // keeps its side. Any answer but 2 means inside.
  if (!was) {
    const int side = p_.dialogs.ask_digit(kSelectionSideScreen, 3);
    p_.windows.message_window_close();
    if (side == 2) {
      f |= ReportDefinition::kOutsideSelection;
    } else {
      f &= ~ReportDefinition::kOutsideSelection;
    }
  }
  d.set_destination_flags(f);
}

// Runs one entry until it is done and starts another if the number is out of range. With max 255,
// typing 300 signals and opens a new entry on 300, to be corrected there.
std::optional<int> ReportOptions::edit_number(int value, int row, int col, int max) {
  const Picture picture = picture_parse(kLayoutPicture, p_.national);
  for (;;) {
    NumberEntry entry(picture, decimal_from_int32(value, 0));
    for (;;) {
      p_.screen.set_position(row, col);
      p_.screen.put_text(entry.text());
      p_.screen.set_cursor(row, col + std::min(entry.cursor(), picture.width));
      const Key key = p_.keyboard.read_key();
      const EntryKey k = key.is_command
                             ? EntryKey::command(static_cast<uint8_t>(key.code))
                             : EntryKey::character(static_cast<uint8_t>(key.code));
      if (entry.press(k) == NumberEntry::Outcome::kRefused) p_.keyboard.error_signal();
      if (entry.done()) break;
    }
    if (entry.end_command() == command::kEscape) return std::nullopt;
    const int n = entry.value_int32(0);
    // A byte-wide field cannot keep more than 255: typed again.
    if (n >= 0 && n <= max) return n;
    p_.keyboard.error_signal();
    value = n;
  }
}

// Stores each number as soon as it is accepted, so Esc at the third one keeps the new top margin
// and page gap and leaves the other two as they were.
void ReportOptions::edit_layout(ReportDefinition& d) {
  const int fields = 4;
  for (int i = 0; i < fields; ++i) {
    const int col = kLayoutColumns[i];
    std::optional<int> n;
    switch (i) {
      case 0:
        n = edit_number(d.top_margin(), kLayoutRow, col, kMaxByteField);
        break;
      case 1:
        n = edit_number(d.page_gap(), kLayoutRow, col, kMaxWordField);
        break;
      case 2:
        n = edit_number(d.left_margin(), kLayoutRow, col, kMaxByteField);
        break;
      case 3:
        n = edit_number(d.page_length(), kLayoutRow, col, kMaxWordField);
        break;
    }
    if (!n) return;
    switch (i) {
      case 0:
        d.set_top_margin(*n);
        break;
      case 1:
        d.set_page_gap(*n);
        break;
      case 2:
        d.set_left_margin(*n);
        break;
      case 3:
        d.set_page_length(*n);
        break;
    }
  }
}

// Reads one raw key, so a blank can be a separator too. The message window is left for choose_kind
// to close after the second question.
uint8_t ReportOptions::ask_separator(int text, uint8_t old) {
  p_.messages.message_text(text);
  const Key key = p_.keyboard.read_key();
  if (key.is_command) return old;  // Enter (and any other command) keeps it
  return static_cast<uint8_t>(key.code);
}

// Answers 1 and 2 are both kind 1, the second with kBlankAfterRecord, so later answers lie one
// above their kind: 3 is kind 2, and 6 is kind 5, which needs separators. The flag is cleared
// first so that no other kind inherits it. Answer 0 changes nothing.
void ReportOptions::choose_kind(ReportDefinition& d) {
  const int answer = p_.dialogs.ask_digit(kKindScreen, 7);
  p_.windows.message_window_close();
  if (answer == 0) return;
  uint8_t k = d.kind_flags() & ~ReportDefinition::kBlankAfterRecord;
  if (answer == 2) k |= ReportDefinition::kBlankAfterRecord;
  d.set_kind_flags(k);
  d.set_kind(answer <= 2 ? 1 : answer - 1);
  if (d.kind() == 5) {
    p_.messages.message(kSeparatorsScreen);
    d.set_separator(1, ask_separator(kFirstSeparatorText, d.separator(1)));
    d.set_separator(2, ask_separator(kSecondSeparatorText, d.separator(2)));
    p_.windows.message_window_close();
  }
}

// The line editor works on a fixed field of 69 blanks holding the name, cut if longer. Only an
// edit that was not cancelled replaces the name; trailing blanks are dropped, so a blank field
// gives an empty name.
void ReportOptions::edit_name(LoadedReport& r) {
  std::vector<uint8_t> field(kNameWidth, ' ');
  std::copy_n(r.name.begin(), std::min<size_t>(r.name.size(), kNameWidth),
              field.begin());
  bool changed = false;
  p_.dialogs.run_line_editor(field, kNameRow, kNameColumn, LineEditOptions{}, &changed);
  if (!changed || p_.keyboard.last_key_was_cancel()) return;
  std::string name(field.begin(), field.end());
  while (!name.empty() && name.back() == ' ') name.pop_back();
  r.name = name;
}

ReportOptions::Ending ReportOptions::edit(LoadedReport& r) {
  ReportDefinition& d = r.definition;
  // Forcing comes before drawing, so the screen already shows the destination that a newly chosen
  // kind demands.
  for (;;) {
    // What the display forces is a change too.
    if (d.force_destination()) r.changed = true;
    draw(r);
    const Key key = p_.keyboard.read_key();
    if (key.is(kCmdEscape) || key.is(kCmdHelp) || key.is(kCmdExit))
      return Ending::kDone;
    if (key.is(kCmdEnter)) return Ending::kRun;
    if (key.is_command) continue;
    // Taken anew for each key, so every step counts: pressing 5 twice restores the option but
    // leaves the report marked changed.
    const LoadedReport before = r;
    const bool bodiless = r.body.empty();
    uint8_t k = d.kind_flags();
    switch (upper(key.code)) {
      case '1':
        choose_printer(d);
        break;
      case '2':
        choose_file(r);
        break;
      case '3':
        choose_index(d);
        break;
      case '4':
        choose_selection(r);
        break;
      case '5':
        d.set_destination_flags(d.destination_flags() ^ ReportDefinition::kOptionFive);
        break;
      case '6':
        if (d.kind() == 1 &&
            (d.destination_flags() & ReportDefinition::kDiskFile) != 0) {
          d.set_kind_flags(k ^ ReportDefinition::kRawFile);
        }
        break;
      case '7':
        edit_layout(d);
        break;
      case '8':
        choose_kind(d);
        break;
      case '9':
        if (!bodiless) {
          edit_name(r);
        } else {
          // Sets one flag and clears the other, so that the screen marks a single field list.
          d.set_kind_flags((k | ReportDefinition::kListFields) &
                           ~ReportDefinition::kStoredFieldsOnly);
        }
        break;
      case 'A':
        if (bodiless) {
          d.set_kind_flags(k & ~(ReportDefinition::kListFields |
                                 ReportDefinition::kStoredFieldsOnly));
        }
        break;
      case 'B':
        if (bodiless) {
          d.set_kind_flags((k | ReportDefinition::kStoredFieldsOnly) &
                           ~ReportDefinition::kListFields);
        }
        break;
      default:
        p_.keyboard.error_signal();
        break;
    }
    // Compares values, not keys: picking the index already set does not count as a change. The
    // flag is never cleared here, so earlier changes stay recorded.
    if (!(r.definition == before.definition) || r.name != before.name ||
        r.file_name != before.file_name || r.selection != before.selection) {
      r.changed = true;
    }
  }
}

}  // namespace zq
