// The port primitives of a dial: a serial line to a Hayes modem, every
// wait counted in ticks of the program's clock (18.2 a second).
//
// The line stands in for the registers of the 8250 UART the DOS program
// drove: "ready to transmit" is the line taking a byte within the
// transmit time-out, "data ready" a byte arriving within a wait. A byte the line
// does not take in time is dropped, and the line counts as stalled: a
// line that held one byte for four seconds holds the next one as long,
// and a dial of forty such bytes would keep the user waiting minutes for
// nothing. A stalled line, or a device that fails or goes away (lost()),
// ends the dial: every primitive after that does nothing but drop DTR
// and RTS. A raised Ctrl-Break flag ends every wait at once, so that the
// program can end in order.
//
// The last kHeardLimit bytes received are kept (heard()), so that the
// modem's replies can be read after the dial; a modem that chatters on
// costs no more memory than that.

#ifndef ZQ_COMM_MODEM_LINE_H_
#define ZQ_COMM_MODEM_LINE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/env.h"

namespace zq {

class ModemLine {
 public:
  // Settle and silence interval, pause after a comma, transmit time-out.
  static constexpr int kSilenceTicks = 9;
  static constexpr int kCommaPauseTicks = 35;
  static constexpr int kTransmitTimeoutTicks = 73;
  static constexpr size_t kHeardLimit = 1024;
  // The length of one tick of the real clock.
  static constexpr int kTickMs = 55;

  // `tick_ms` is how long one tick of env's clock lasts: waits poll the
  // line in slices that long (tests run with a faster clock).
  ModemLine(SerialPort& port, Env& env, int tick_ms = kTickMs);

  // The line set up for the modem: 300 bit/s, 8 data bits, no parity,
  // 2 stop bits; a pending byte dropped; DTR and RTS on.
  void init();
  // One byte out; false when it was dropped (time-out: the line stalls)
  // or the line is stopped.
  bool send(uint8_t byte);
  // A byte that arrives within `ticks`, or nothing.
  std::optional<uint8_t> receive(int ticks);
  // DTR and RTS off.
  void hang_up();
  void wait_ticks(int ticks);
  // Discards received bytes until kSilenceTicks pass without one.
  void flush_until_silent();
  // A carriage return, then flush_until_silent.
  void send_cr_and_flush();

  bool lost() const { return lost_; }
  bool stalled() const { return stalled_; }
  // Lost, stalled, or Ctrl-Break: nothing more is sent or awaited.
  bool stopped() const { return lost_ || stalled_ || env_.break_flag().is_raised(); }
  const std::string& heard() const { return heard_; }

 private:
  uint32_t elapsed_since(uint32_t start) { return env_.ticks() - start; }
  void lose() { lost_ = true; }

  SerialPort& port_;
  Env& env_;
  int tick_ms_;
  bool lost_ = false;
  bool stalled_ = false;
  std::string heard_;
};

}  // namespace zq

#endif  // ZQ_COMM_MODEM_LINE_H_
