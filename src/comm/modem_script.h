// Modem scripts and the dial sequence.
//
// A script is text sent to the modem character by character, with a few
// characters that steer the sending instead of being sent:
//
//   ^x    the control character x AND 1Fh ("^M" is a carriage return); a
//         caret at the very end sends nothing
//   ,     sent, and the next character waits kCommaPauseTicks first (the
//         modem pauses on it too)
//   @     nothing sent: received bytes are discarded until the modem has
//         been silent for kSilenceTicks (the end of its reply)
//   ?     nothing sent: after kSilenceTicks the user is asked to pick up
//         the handset (the `prompt` callback, which waits for a key)
//
// Only the raw character before counts, not what was sent for it: the
// character after "^^" is a control character too, and the one after
// "^," waits as after a comma.
//
// The dial sequence for a number: the line set up, a carriage return, the
// modem reset to its factory settings, the speaker on, the dial command
// ATDT (ATDP with pulse dialling) with the number, four silences for the
// dialling, the prompt, then hang-up (ATH) and reset (ATZ), and a last
// carriage return before DTR and RTS drop. A number that begins with "^"
// is the user's own script and replaces the fixed commands.

#ifndef ZQ_COMM_MODEM_SCRIPT_H_
#define ZQ_COMM_MODEM_SCRIPT_H_

#include <functional>
#include <string_view>

#include "comm/modem_line.h"

namespace zq {

void send_modem_script(ModemLine& line, std::string_view script,
                       const std::function<void()>& prompt);

// REQUIRES: `number` is not empty.
void run_dial_sequence(ModemLine& line, std::string_view number, bool pulse_dialling,
                       const std::function<void()>& prompt);

}  // namespace zq

#endif  // ZQ_COMM_MODEM_SCRIPT_H_
