// Dialling the number shown on the screen through the modem (group 12).
//
// The number is taken from what the screen shows: the field under the
// cursor on a record panel, or the first field of the cursor line of a
// list that begins with a digit. The user edits it below a prompt; Esc,
// F1 or an empty number give up with nothing sent. A plain number is
// checked first (dial_text.h); then the serial port opens, the dial
// sequence runs (modem_script.h), the user is asked to pick up the
// handset, and the modem is hung up and reset; the port is closed after
// every dial.
//
// What went wrong is said in a message that waits for a key: a port that
// cannot be opened, one that goes away during the dial, a modem that
// answers nothing, and the modem's own failing replies (busy, no carrier,
// no dial tone, no answer, error), which take the place of the pick-up
// prompt. The message windows put back the rows they cover.
//
// States of one dial: editing -> (checked) -> port open -> sequence ->
// prompt -> hung up -> port closed; a lost port skips to closed.

#ifndef ZQ_COMM_MODEM_DIALLER_H_
#define ZQ_COMM_MODEM_DIALLER_H_

#include <cstdint>
#include <span>
#include <string>

#include "comm/modem_line.h"
#include "comm/modem_replies.h"
#include "console/dialogs.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/windows.h"
#include "platform/env.h"

namespace zq {

class ModemDialler {
 public:
  static constexpr int kPickUpHandsetText = 260;
  static constexpr int kNumberPromptText = 263;
  static constexpr int kPortMissingText = 265;
  static constexpr int kPortLostText = 300;
  static constexpr int kBadCharacterText = 313;
  static constexpr int kNumberTooLongText = 315;
  static constexpr int kBusyText = 267;
  static constexpr int kNoCarrierText = 319;
  static constexpr int kNoDialToneText = 301;
  static constexpr int kModemSilentText = 303;
  static constexpr int kModemErrorText = 304;

  static constexpr int kDefaultPort = 1;
  // The number is edited from this column to the window's right edge.
  static constexpr int kEditColumn = 3;
  static constexpr int kEditWidth = 76;

  struct Parts {
    Env& env;
    Screen& screen;
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
    Dialogs& dialogs;
    // The serial port chosen at start-up (1..4; 0 for the default) and
    // pulse instead of tone dialling.
    const int& port;
    const bool& pulse_dialling;
    // The length of one tick of env's clock (tests run a faster one).
    int tick_ms = ModemLine::kTickMs;
  };

  explicit ModemDialler(const Parts& parts) : p_(parts) {}

  // The field shown at (row, col) over `width` columns, read from the
  // cursor when the cursor is inside it.
  void dial_field_at_cursor(int row, int col, int width);
  // The list line at (row, col) with fields of the given shown widths.
  void dial_from_list_line(int row, int col, std::span<const int32_t> widths);
  // Offers `number` for editing and dials it.
  void dial_number(const std::string& number);

 private:
  std::string shown_text(int row, int col, int width) const;
  // The edited number; nothing when the user gave up.
  std::optional<std::string> edit_number(const std::string& number);
  bool number_acceptable(const std::string& number);
  void dial(const std::string& number);
  // Message t with `tail` after it, until a key.
  void tell(int t, std::string_view tail = {});
  // The text for the outcome when it is a failure, else 0.
  static int failure_text(DialOutcome outcome);

  Parts p_;
};

}  // namespace zq

#endif  // ZQ_COMM_MODEM_DIALLER_H_
