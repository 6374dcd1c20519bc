/*
 * Every wait here is a loop that rechecks stopped() and the elapsed ticks, handing tick_ms_ to the
 * port or to a sleep on each turn. A failed port call ends in lose() and a transmit time-out sets
 * stalled_; neither is ever cleared, so later sends and waits fall straight through. Bytes enter
 * heard_ only in receive(), so those that flush_until_silent discards can still be read
 * afterwards.
 */
#include "comm/modem_line.h"

namespace zq {

ModemLine::ModemLine(SerialPort& port, Env& env, int tick_ms)
    : port_(port), env_(env), tick_ms_(tick_ms > 0 ? tick_ms : 1) {}

void ModemLine::init() {
  if (stopped()) return;
  if (!port_.configure(SerialPort::Framing{}) || !port_.discard_input() ||
      !port_.set_control_lines(true, true)) {
    lose();
  }
}

bool ModemLine::send(uint8_t byte) {
  const uint32_t start = env_.ticks();
  while (!stopped() && elapsed_since(start) < kTransmitTimeoutTicks) {
    Result<SerialPort::Sent> sent = port_.write_byte(byte, tick_ms_);
    if (!sent) {
      lose();
      return false;
    }
    if (sent.value() == SerialPort::Sent::kSent) return true;
  }
  // Ctrl-Break also ends the loop, but only a time-out marks the line stalled.
  if (!stopped()) stalled_ = true;
  return false;
}

std::optional<uint8_t> ModemLine::receive(int ticks) {
  const uint32_t start = env_.ticks();
  // Elapsed ticks, never the tick count itself: a wait across the clock's
  // wrap still ends after its length.
  while (!stopped() && elapsed_since(start) < static_cast<uint32_t>(ticks)) {
    Result<std::optional<uint8_t>> byte = port_.read_byte(tick_ms_);
    if (!byte) {
      lose();
      return std::nullopt;
    }
    if (byte.value()) {
      // At 1024 bytes the oldest 512 go, keeping the latest replies.
      if (heard_.size() == kHeardLimit) heard_.erase(0, kHeardLimit / 2);
      heard_ += static_cast<char>(*byte.value());
      return byte.value();
    }
  }
  return std::nullopt;
}

void ModemLine::hang_up() {
  // Tests lost_ and not stopped(), so a stalled line still drops its control lines.
  if (lost_) return;
  if (!port_.set_control_lines(false, false)) lose();
}

void ModemLine::wait_ticks(int ticks) {
  const uint32_t start = env_.ticks();
  while (!stopped() && elapsed_since(start) < static_cast<uint32_t>(ticks)) {
    env_.sleep_ms(tick_ms_);
  }
}

void ModemLine::flush_until_silent() {
  while (receive(kSilenceTicks)) {
  }
}

void ModemLine::send_cr_and_flush() {
  send('\r');
  flush_until_silent();
}

}  // namespace zq
