/*
 * Sends each character to the screen or console channel, the printer and the capture buffer, as
 * the routing switches say. The text and number methods end in emit(), except the direct number,
 * which goes straight to the screen. Line ends and the screen print address the receivers
 * themselves. Captured bytes collect in a block that goes to the sink, or to the file when no sink
 * is set.
 */
#include "console/output.h"

#include <string>

namespace zq {

Output::Output(Screen& screen, StatusLine& status_line, Console& console)
    : screen_(screen), status_line_(status_line), console_(console) {}

void Output::emit(uint8_t c) {
  if (routing_.screen) {
    if (console_via_dos_) {
      uint8_t out = translated(c);
      console_.write_stdout({&out, 1});
    } else {
      screen_.put_char(c);
    }
  }
  // The printer gets the character untranslated; the table applies to the console channel and the
  // capture only.
  if (routing_.printer && printer_ != nullptr) printer_->print_byte(c);
  ++column_;
  if (routing_.capture) to_capture(c);
}

void Output::newline() {
  status_line_.update();
  if (routing_.printer || routing_.capture || console_via_dos_) {
    if (routing_.screen && !console_via_dos_) screen_.new_line();
    if (console_via_dos_) {
      emit('\r');
      emit('\n');
    } else {
      // The screen has already moved to its next line, so CR and LF go to the other two directly;
      // emit() would put them on the screen as well.
      if (routing_.printer && printer_ != nullptr) {
        printer_->print_byte('\r');
        printer_->print_byte('\n');
      }
      if (routing_.capture) {
        to_capture('\r');
        to_capture('\n');
      }
    }
  } else {
    screen_.new_line();
  }
  column_ = 0;
}

void Output::type(std::span<const uint8_t> text) {
  for (uint8_t c : text) emit(c);
}

void Output::type(std::string_view text) {
  for (char c : text) emit(static_cast<uint8_t>(c));
}

void Output::spaces(int n) {
  for (int i = 0; i < n; ++i) emit(' ');
}

void Output::print_number(int32_t n) {
  type(std::to_string(n));
  space();
}

void Output::print_number_direct(uint32_t n) {
  screen_.put_text(std::to_string(n) + " ");
}

void Output::print_number_width(int32_t d, int w) {
  std::string digits = std::to_string(d);
  // A minus sign counts as a digit here: -42 in 5 columns gets two blanks. A number wider than w
  // is written in full.
  if (static_cast<int>(digits.size()) < w) spaces(w - static_cast<int>(digits.size()));
  type(digits);
}

bool Output::print_screen() {
  if (printer_ == nullptr) return true;
  // Taken first: the printer's prompt covers part of the screen while it
  // is up.
  std::array<uint8_t, Screen::kRows * Screen::kColumns> cells{};
  for (int row = 0; row < Screen::kRows; ++row) {
    for (int col = 0; col < Screen::kColumns; ++col) {
      cells[static_cast<size_t>(row * Screen::kColumns + col)] =
          screen_.cell(row, col).ch;
    }
  }
  const Routing saved = routing_;
  routing_ = Routing{.screen = false, .capture = false, .printer = true};
  printer_->begin_screen_print();
  // The printer switch doubles as the cancel signal: once it is turned off during the print, the
  // loop stops.
  for (size_t i = 0; i < cells.size() && routing_.printer; ++i) {
    printer_->print_byte(cells[i]);
    if ((i + 1) % Screen::kColumns == 0 && routing_.printer) {
      printer_->print_byte('\r');
      printer_->print_byte('\n');
    }
  }
  printer_->end_screen_print();
  // Must be read before the caller's routing is put back, which would overwrite the signal.
  const bool printed = routing_.printer;
  routing_ = saved;
  return printed;
}

void Output::open_capture(std::unique_ptr<File> file) {
  // Writes the rest of the previous capture to its own file. This also turns capture routing off,
  // so a caller switches it on after opening.
  close_capture();
  capture_file_ = std::move(file);
  capture_error_ = 0;
}

void Output::to_capture(uint8_t c) {
  if (!capture_open()) return;
  capture_buffer_[capture_fill_++] = translated(c);
  if (capture_fill_ == kCaptureBlock) write_capture_block();
}

void Output::write_capture_block() {
  std::span<const uint8_t> block(capture_buffer_.data(), capture_fill_);
  // The buffer counts as empty even if the write fails, so a failed block is not tried again. The
  // error stays until the next capture is opened.
  capture_fill_ = 0;
  if (capture_sink_ != nullptr) {
    if (int e = capture_sink_->write_block(block); e != 0) capture_error_ = e;
  } else if (capture_file_ != nullptr) {
    if (Status s = capture_file_->write(block); !s) capture_error_ = s.dos_code();
  }
}

void Output::flush_capture() {
  if (capture_fill_ > 0) write_capture_block();
}

void Output::close_capture() {
  // The partial block has to go out while the file still exists.
  flush_capture();
  capture_file_.reset();
  routing_.capture = false;
}

}  // namespace zq
