/*
 * Dials a number shown on the screen through a modem on a serial port. The field and list-line
 * methods read the number from screen cells and pass it to dial_number(), which lets the user edit
 * it, checks it and hands it to dial(). A cancelled edit or a refused number ends the matter
 * before the port is opened. dial() opens the port, runs the dial sequence, closes the port and
 * reports what went wrong through tell(), which waits for a key.
 */
#include "comm/modem_dialler.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "comm/dial_text.h"
#include "comm/modem_script.h"
#include "console/commands.h"

namespace zq {

void ModemDialler::dial_field_at_cursor(int row, int col, int width) {
  const CursorState& cursor = p_.screen.cursor();
  // For a field at column 10 of width 20 with the cursor at 14, the 16 columns from 14 on are
  // read. A cursor on the first column or outside the field leaves the whole field.
  if (cursor.row == row && cursor.col > col && cursor.col < col + width) {
    // From the cursor to the field's end, never past it into the text
    // that follows the field on the screen.
    width -= cursor.col - col;
    col = cursor.col;
  }
  dial_number(trimmed(shown_text(row, col, width)));
}

void ModemDialler::dial_from_list_line(int row, int col,
                                       std::span<const int32_t> widths) {
  std::vector<std::string> fields;
  for (const int32_t width : widths) {
    fields.push_back(shown_text(row, col, width));
    // One column lies between fields: widths 10 and 12 from column 2 put them at columns 2 and 13.
    col += width + 1;
  }
  // When no field gives a number the text is empty, and the user starts from a blank edit field.
  dial_number(trimmed(number_from_list_fields(fields)));
}

void ModemDialler::dial_number(const std::string& number) {
  std::optional<std::string> edited = edit_number(number);
  if (!edited || !number_acceptable(*edited)) return;
  dial(*edited);
}

std::string ModemDialler::shown_text(int row, int col, int width) const {
  std::string text;
  if (row < 0 || row > Screen::kLastRow) return text;
  // Clipped to the screen, so a field that runs over an edge gives fewer than width characters.
  for (int c = std::max(col, 0); c < col + width && c <= Screen::kLastColumn; ++c) {
    text += static_cast<char>(p_.screen.cell(row, c).ch);
  }
  return text;
}

std::optional<std::string> ModemDialler::edit_number(const std::string& number) {
  if (!p_.messages.loaded()) return std::nullopt;
  const int top = p_.windows.message_window_open();
  p_.messages.show_text(kNumberPromptText);
  const int row = top + 3;
  std::vector<uint8_t> field(kEditWidth, ' ');
  // A number longer than the edit field is cut to its width before the user sees it.
  std::copy_n(number.begin(), std::min(number.size(), field.size()), field.begin());
  p_.screen.set_position(row, kEditColumn);
  p_.screen.set_attributes(p_.screen.attributes().input, kEditWidth);
  Key ended_by;
  p_.dialogs.run_line_editor(field, row, kEditColumn, LineEditOptions{}, nullptr,
                             &ended_by);
  // Closed before the ending key is looked at, so that a cancel takes the window away as well.
  p_.windows.message_window_close();
  if (ended_by.is(kCmdEscape) || ended_by.is(kCmdHelp)) return std::nullopt;
  std::string edited = trimmed(std::string(field.begin(), field.end()));
  if (edited.empty()) return std::nullopt;
  return edited;
}

bool ModemDialler::number_acceptable(const std::string& number) {
  const DialCheck check = check_dial_number(number);
  switch (check.problem) {
    case DialCheck::Problem::kNone:
      return true;
    case DialCheck::Problem::kBadCharacter:
      tell(kBadCharacterText, std::string(1, check.character));
      return false;
    case DialCheck::Problem::kTooLong:
      tell(kNumberTooLongText);
      return false;
  }
  return false;
}

void ModemDialler::dial(const std::string& number) {
  const int port = p_.port >= 1 && p_.port <= 4 ? p_.port : kDefaultPort;
  Result<std::unique_ptr<SerialPort>> opened = p_.env.open_serial(port);
  if (!opened) {
    tell(kPortMissingText, serial_port_device(p_.env, port));
    return;
  }
  std::unique_ptr<SerialPort> serial = std::move(opened).value();
  ModemLine line(*serial, p_.env, p_.tick_ms);
  // Set once the prompt has told the user the outcome so far, so that the same failure is not told
  // again at the end.
  bool prompted = false;
  auto prompt = [&] {
    prompted = true;
    const DialOutcome outcome = dial_outcome(line.heard());
    if (const int failure = failure_text(outcome); failure != 0) {
      tell(failure);
    } else {
      // failure_text() gives 0 both for silence and for an answer, so the two are told apart here.
      tell(outcome == DialOutcome::kSilent ? kModemSilentText : kPickUpHandsetText);
    }
  };
  run_dial_sequence(line, number, p_.pulse_dialling, prompt);
  // line was built on this port, so from here on it may be asked only for what it has recorded.
  serial.reset();  // the port is closed before anything more is said
  // A lost port comes before a stalled line, and both are told even after the prompt; a failure
  // heard from the modem is told only when there was no prompt.
  if (line.lost()) {
    tell(kPortLostText);
  } else if (line.stalled()) {
    tell(kModemSilentText);
  } else if (const int failure = failure_text(dial_outcome(line.heard()));
             !prompted && failure != 0) {
    tell(failure);
  }
}

void ModemDialler::tell(int t, std::string_view tail) {
  if (!p_.messages.loaded()) return;
  p_.messages.message_text(t);
  // The tail is cut so that the last two screen columns stay free; were kLastColumn 79 and the
  // position column 70, 8 characters would fit.
  const int room = Screen::kLastColumn - 1 - p_.screen.get_position().col;
  if (room > 0) p_.screen.put_text(tail.substr(0, static_cast<size_t>(room)));
  p_.keyboard.wait_any_key();
  p_.windows.message_window_close();
}

int ModemDialler::failure_text(DialOutcome outcome) {
  switch (outcome) {
    case DialOutcome::kBusy:
      return kBusyText;
    case DialOutcome::kNoCarrier:
    case DialOutcome::kNoAnswer:
      return kNoCarrierText;
    case DialOutcome::kNoDialTone:
      return kNoDialToneText;
    case DialOutcome::kError:
      return kModemErrorText;
    case DialOutcome::kSilent:
    case DialOutcome::kAnswered:
      // 0 means no failure text of its own; the callers decide what silence means.
      return 0;
  }
  return 0;
}

}  // namespace zq
