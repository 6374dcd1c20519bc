/*
 * Turns script text into sends, waits and flushes on a ModemLine, and builds the whole dial from
 * such scripts. The number passes through the same interpreter, so a comma in it pauses too. Once
 * the line stops, the remaining steps do nothing, but control still reaches hang_up().
 */
#include "comm/modem_script.h"

#include <optional>

namespace zq {

void send_modem_script(ModemLine& line, std::string_view script,
                       const std::function<void()>& prompt) {
  // Starts empty in each call, so a comma ending one script does not delay the next.
  std::optional<char> previous;
  for (const char c : script) {
    if (line.stopped()) return;
    char out = c;
    const bool after_caret = previous == '^';
    if (after_caret) {
      out = static_cast<char>(static_cast<uint8_t>(c) & 0x1F);
    } else if (previous == ',') {
      line.wait_ticks(ModemLine::kCommaPauseTicks);
    }
    if (!after_caret && c == '^') {
      // Prefixes the next character.
    } else if (out == '@') {
      line.flush_until_silent();
    } else if (out == '?') {
      line.wait_ticks(ModemLine::kSilenceTicks);
      // The wait may have ended because the line stopped.
      if (!line.stopped()) prompt();
    } else {
      line.send(static_cast<uint8_t>(out));
    }
    previous = c;
  }
}

void run_dial_sequence(ModemLine& line, std::string_view number, bool pulse_dialling,
                       const std::function<void()>& prompt) {
  line.init();
  line.wait_ticks(ModemLine::kSilenceTicks);
  line.send_cr_and_flush();
  if (number.front() != '^') {
    send_modem_script(line, "AT&F^M@", prompt);
    send_modem_script(line, "ATM1^M@@ATD", prompt);
    if (!line.stopped()) line.send(pulse_dialling ? 'P' : 'T');
    send_modem_script(line, number, prompt);
    send_modem_script(line, "^M@@@@?ATH^M@ATZ^M", prompt);
  } else {
    send_modem_script(line, number, prompt);
  }
  line.send_cr_and_flush();
  line.receive(ModemLine::kSilenceTicks);
  line.hang_up();
}

}  // namespace zq
