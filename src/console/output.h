// The routed character stream: everything the program writes for the user
// as a stream (messages, report lines, numbers) goes through here to the
// screen, the printer and a capture file, as the routing switches say.
//
// In batch runs the screen side goes through the operating system's
// console channel instead of the cell array, so it can be redirected. The
// capture file is written in blocks of 128 bytes.

#ifndef ZQ_CONSOLE_OUTPUT_H_
#define ZQ_CONSOLE_OUTPUT_H_

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "console/screen.h"
#include "console/status_line.h"
#include "platform/file.h"

namespace zq {

// Printer side of the stream, provided by the printer channel.
class PrinterEcho {
 public:
  virtual ~PrinterEcho() = default;
  virtual void print_byte(uint8_t byte) = 0;
  // A copy of the screen (Print Screen) starts and ends: a job of its own
  // between the other printer output.
  virtual void begin_screen_print() {}
  virtual void end_screen_print() {}
};

// Where the capture buffer goes when it is full, when it is not a file of
// its own.
class CaptureSink {
 public:
  virtual ~CaptureSink() = default;
  // Returns a DOS error number, 0 on success.
  virtual int write_block(std::span<const uint8_t> bytes) = 0;
};

struct Routing {
  bool screen = true;
  bool capture = false;
  bool printer = false;
  bool operator==(const Routing&) const = default;
};

class Output {
 public:
  static constexpr size_t kCaptureBlock = 128;

  Output(Screen& screen, StatusLine& status_line, Console& console);

  void emit(uint8_t c);
  void newline();
  void type(std::span<const uint8_t> text);
  void type(std::string_view text);
  void space() { emit(' '); }
  void spaces(int n);
  // Signed decimal and a blank.
  void print_number(int32_t n);
  // Unsigned decimal and a blank, straight into the cells.
  void print_number_direct(uint32_t n);
  // Right-aligned in w columns; no padding when w is 0.
  void print_number_width(int32_t d, int w);

  // The screen print: every cell of the screen as it is now, row by row,
  // each row ended by CR LF, to the printer side alone whatever the
  // routing says (which is put back after). Returns false when the user
  // cancelled it at the printer's prompt (the Esc or F1 then waits).
  bool print_screen();

  void set_routing(const Routing& r) { routing_ = r; }
  const Routing& routing() const { return routing_; }
  void set_console_via_dos(bool on) { console_via_dos_ = on; }
  bool console_via_dos() const { return console_via_dos_; }
  // The character translation applied to console and capture output (the
  // /W switch); nullptr for none.
  void set_translation(const std::array<uint8_t, 256>* table) { translation_ = table; }
  void set_printer(PrinterEcho* printer) { printer_ = printer; }

  // Capture file. The file receives the stream while capture is routed on;
  // a sink, when set, takes the blocks instead.
  void open_capture(std::unique_ptr<File> file);
  void set_capture_sink(CaptureSink* sink) { capture_sink_ = sink; }
  bool capture_open() const { return capture_file_ != nullptr || capture_sink_ != nullptr; }
  // Writes the partly filled buffer.
  void flush_capture();
  void close_capture();
  int capture_error() const { return capture_error_; }

  // Characters written since the last new line.
  int column() const { return column_; }

 private:
  void to_capture(uint8_t c);
  void write_capture_block();
  uint8_t translated(uint8_t c) const { return translation_ ? (*translation_)[c] : c; }

  Screen& screen_;
  StatusLine& status_line_;
  Console& console_;
  Routing routing_;
  bool console_via_dos_ = false;
  const std::array<uint8_t, 256>* translation_ = nullptr;
  PrinterEcho* printer_ = nullptr;
  std::unique_ptr<File> capture_file_;
  CaptureSink* capture_sink_ = nullptr;
  std::array<uint8_t, kCaptureBlock> capture_buffer_{};
  size_t capture_fill_ = 0;
  int capture_error_ = 0;
  int column_ = 0;
};

}  // namespace zq

#endif  // ZQ_CONSOLE_OUTPUT_H_
