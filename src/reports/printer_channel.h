// The printer side of the routed character stream.
//
// Every byte for the printer goes through the 256-byte translation table
// to the current logical printer port 1..8, which names one of the
// platform's ports:
//
//   logical port  1     2     3     4     5     6     7     8
//   device        LPT1  LPT2  COM1  COM2  LPT3  LPT4  COM3  COM4
//
// A port that does not take a byte (it cannot be opened, the command
// behind a pipe has ended, a write failed) raises the status and shows
// the three-row prompt "***FIX PRINTER OR PRESS ESC***"; the channel then
// opens the port again and sends the bytes the failed port did not
// confirm, until it takes them or Esc or F1 is pressed. A cancel switches
// printer output off for the rest of the run and leaves the status
// non-zero; the Esc or F1 stays waiting for the caller. Esc or F1 typed
// ahead cancels without the prompt.
//
// Bytes are confirmed a line at a time: the port is flushed after every
// line feed (and when too many bytes wait), so a pipe whose command ended
// is noticed within the line, and the retry sends that line again rather
// than losing it. Bytes still waiting in a command's pipe stay
// unconfirmed; closing the port waits for the command and confirms them
// only when it read them all and ended without an error, so that a
// command that ends early (or cannot be started) shows the prompt even
// when its whole output fit into the pipe.
//
// States: closed (no port open) -> open (bytes go out) -> failed (prompt
// up, retrying) -> open, or -> cancelled (printer routing off).

#ifndef ZQ_REPORTS_PRINTER_CHANNEL_H_
#define ZQ_REPORTS_PRINTER_CHANNEL_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "console/output.h"
#include "console/screen.h"
#include "console/windows.h"
#include "platform/console.h"
#include "platform/env.h"

namespace zq {

class PrinterChannel final : public PrinterEcho {
 public:
  static constexpr int kPorts = 8;
  static constexpr std::string_view kFixPrinterText =
      "      ***FIX PRINTER OR PRESS ESC***     ";
  // Status words: the parallel status bits in the high byte.
  static constexpr uint16_t kParallelStatusMask = 0x2900;
  // Bytes sent since the last confirmation before the port is flushed
  // anyway.
  static constexpr size_t kMaxUnconfirmed = 512;
  // Between two retries the channel waits this long for a key.
  static constexpr int kRetryWaitMs = 200;

  struct Parts {
    Env& env;
    Console& console;
    Screen& screen;
    Windows& windows;
    Output& output;
    const std::array<uint8_t, 256>& translation;
  };

  explicit PrinterChannel(const Parts& parts) : p_(parts) {}
  // An open port is flushed by the platform as it closes.
  ~PrinterChannel() override = default;

  // The platform printer port (1..4 LPT1..4, 5..8 COM1..4) of a logical
  // port; 0 for a number outside 1..8.
  static int device_port(int logical_port);

  // The logical port the next bytes go to (the port is opened when the
  // first byte comes). A change closes the open port.
  void set_port(int logical_port);
  int port() const { return port_; }
  // The status of the last attempt; 0 when the byte was taken. It stays
  // non-zero after a failure until clear_status().
  uint16_t status() const { return status_; }
  void clear_status() { status_ = 0; }

  // One attempt, no prompt: the byte is translated and sent.
  uint16_t send_byte(uint8_t byte);
  // The stream's printer side: send with the prompt and retries.
  void print_byte(uint8_t byte) override;
  // Pushes out what the port holds (with the prompt when it fails while
  // printer output is on) and closes it; a pipe's command then runs to
  // its end.
  void close();

  // The screen print goes to the port in use, or to port 1 when none is
  // (after a report run). A port it opened is closed after it, so that a
  // command behind a pipe prints the copy at once; a port a report is
  // printing on stays open.
  void begin_screen_print() override;
  void end_screen_print() override;

 private:
  bool ensure_open();
  uint16_t confirm();
  uint16_t resend();
  bool cancel_waiting();
  void recover();

  Parts p_;
  int port_ = 1;
  uint16_t status_ = 0;
  std::unique_ptr<PrinterPort> device_;
  // Translated bytes sent since the port last confirmed them.
  std::vector<uint8_t> unconfirmed_;
  // How many of them the last confirmation left (still in a pipe).
  size_t kept_ = 0;
  // The port is being closed: confirming means finishing it.
  bool finishing_ = false;
  // The port before the screen print, and whether it was open.
  int port_before_print_ = 1;
  bool open_before_print_ = false;
};

}  // namespace zq

#endif  // ZQ_REPORTS_PRINTER_CHANNEL_H_
