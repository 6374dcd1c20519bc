/*
 * Picks a serial port's device: a non-empty ZQ_COM1 wins, otherwise port 1 is /dev/ttyS0.
 */
#include <string>

#include "platform/env.h"

namespace zq {

std::string serial_port_device(Env& env, int port) {
  const std::string number = std::to_string(port);
  if (auto v = env.get_variable("ZQ_COM" + number); v && !v->empty()) return *v;
  return "/dev/ttyS" + std::to_string(port - 1);
}

}  // namespace zq
