#include "reports/printer_channel.h"

#include <algorithm>

namespace zq {
namespace {

constexpr KeyWord kEscWord = 0x011B;
constexpr KeyWord kF1Word = 0x3B00;

uint16_t status_word(uint8_t port_status) {
  const uint16_t bits =
      PrinterPort::kOutOfPaper | PrinterPort::kIoError | PrinterPort::kTimeOut;
  return static_cast<uint16_t>((port_status & bits) << 8);
}

}  // namespace

int PrinterChannel::device_port(int logical_port) {
  if (logical_port < 1 || logical_port > kPorts) return 0;
  const int p = logical_port - 1;
  if ((p & 2) != 0) {
    int unit = p - 2;
    if (unit > 1) unit -= 2;
    return 5 + unit;
  }
  int unit = p;
  if (unit > 1) unit -= 2;
  return 1 + unit;
}

void PrinterChannel::set_port(int logical_port) {
  if (logical_port == port_) return;
  close();
  port_ = logical_port;
}

bool PrinterChannel::ensure_open() {
  if (device_) return true;
  const int device = device_port(port_);
  if (device == 0) return false;
  device_ = p_.env.open_printer(device);
  return device_ != nullptr;
}

uint16_t PrinterChannel::confirm() {
  if (finishing_) {
    status_ = status_word(device_->finish());
    if (status_ == 0) unconfirmed_.clear();
    kept_ = unconfirmed_.size();
    return status_;
  }
  device_->flush();
  status_ = status_word(device_->status());
  if (status_ == 0) {
    // The last bytes may still wait in a command's pipe.
    const size_t waiting = std::min(device_->pending(), unconfirmed_.size());
    unconfirmed_.erase(unconfirmed_.begin(),
                       unconfirmed_.end() - static_cast<long>(waiting));
  }
  kept_ = unconfirmed_.size();
  return status_;
}

uint16_t PrinterChannel::send_byte(uint8_t byte) {
  const uint8_t t = p_.translation[byte];
  if (!ensure_open()) {
    status_ = status_word(PrinterPort::kIoError | PrinterPort::kTimeOut);
    return status_;
  }
  unconfirmed_.push_back(t);
  status_ = status_word(device_->send(t));
  if (status_ == 0 && (t == '\n' || unconfirmed_.size() >= kept_ + kMaxUnconfirmed))
    confirm();
  return status_;
}

// A failed port stays failed: open it again and send what it never
// confirmed.
uint16_t PrinterChannel::resend() {
  device_.reset();
  if (!ensure_open()) {
    status_ = status_word(PrinterPort::kIoError | PrinterPort::kTimeOut);
    return status_;
  }
  for (uint8_t t : unconfirmed_) {
    status_ = status_word(device_->send(t));
    if (status_ != 0) return status_;
  }
  return confirm();
}

bool PrinterChannel::cancel_waiting() {
  if (!p_.console.key_waiting()) return false;
  const KeyWord k = p_.console.peek_key();
  return k == kEscWord || k == kF1Word;
}

void PrinterChannel::recover() {
  bool cancelled = false;
  if (cancel_waiting()) {
    cancelled = true;
  } else {
    p_.windows.popup_open();
    p_.screen.set_position(p_.screen.get_position().row, 1);
    p_.screen.put_text(kFixPrinterText);
    p_.screen.present();
    for (;;) {
      // A break (the terminal went away, the keys of a script ran out)
      // ends the retries like Esc.
      if (p_.env.break_flag().is_raised()) {
        cancelled = true;
        break;
      }
      if (p_.console.key_waiting()) {
        if (cancel_waiting()) {
          cancelled = true;
          break;
        }
        p_.console.take_key();  // any other key is ignored
        continue;
      }
      if (resend() == 0) break;
      p_.console.wait_for_input(kRetryWaitMs);
    }
    p_.windows.popup_close();
  }
  if (cancelled) {
    // The bytes in hand are dropped with the rest of the run's output.
    Routing r = p_.output.routing();
    r.printer = false;
    p_.output.set_routing(r);
    unconfirmed_.clear();
    kept_ = 0;
    device_.reset();
  }
}

void PrinterChannel::print_byte(uint8_t byte) {
  if (!p_.output.routing().printer) return;
  if (send_byte(byte) == 0) return;
  recover();
}

void PrinterChannel::close() {
  if (!device_) return;
  // Only the end shows whether a command took its input: a retry now
  // sends what it left unread to the command started again, and ends
  // that one too.
  finishing_ = true;
  if (confirm() != 0 && p_.output.routing().printer) recover();
  finishing_ = false;
  device_.reset();
  unconfirmed_.clear();
  kept_ = 0;
}

void PrinterChannel::begin_screen_print() {
  port_before_print_ = port_;
  open_before_print_ = device_ != nullptr;
  if (device_port(port_) == 0) set_port(1);
}

void PrinterChannel::end_screen_print() {
  if (!open_before_print_) close();
  set_port(port_before_print_);
}

}  // namespace zq
