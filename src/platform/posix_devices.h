// Printer ports and serial ports of the host system.
//
// Printer port n (1..4 LPT1..LPT4, 5..8 COM1..COM4) is configured by the
// variable ZQ_LPTn or ZQ_COMn: a file or device path to append to, or
// "|command" to pipe the output into a command such as "lp". Without a
// setting LPT1 pipes into "lp" when it exists, else appends to the file
// LPT1.PRN in the current directory; other ports are not ready.
//
// Serial port n (1..4) for the modem is the tty device ZQ_COMn or
// /dev/ttyS(n-1) (serial_port_device), 300 bit/s, 8 data bits, no parity,
// 2 stop bits.

#ifndef ZQ_PLATFORM_POSIX_DEVICES_H_
#define ZQ_PLATFORM_POSIX_DEVICES_H_

#include <memory>
#include <string>

#include "platform/env.h"

namespace zq {

// The setting that names printer port `port`, as described above.
std::string printer_port_target(Env& env, int port);

std::unique_ptr<PrinterPort> open_posix_printer(Env& env, int port);
Result<std::unique_ptr<SerialPort>> open_posix_serial(Env& env, int port);

}  // namespace zq

#endif  // ZQ_PLATFORM_POSIX_DEVICES_H_
