// The program's entry: the edition programs zq26yu and zq26yi are this
// file built with a different ZQ_SECOND_ATTRIBUTE_LETTER.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/console_factory.h"
#include "platform/posix_env.h"
#include "runtime/program.h"
#include "storage/sync_setting.h"

#ifndef ZQ_SECOND_ATTRIBUTE_LETTER
#error "ZQ_SECOND_ATTRIBUTE_LETTER must name the edition's markup letter"
#endif

int main(int argc, char** argv) {
  zq::PosixEnv env;
  env.install_break_signals();
  // Told before the screen opens and again once it is closed, so that a
  // terminal the program clears does not hide it.
  const std::string setting_problem = zq::sync_setting(env).problem;
  if (!setting_problem.empty())
    std::fprintf(stderr, "zq: %s\n", setting_problem.c_str());
  env.attach_console(zq::make_console(env));
  std::string notice;
  int status = 0;
  {
    zq::Program program(env, zq::ProgramOptions{ZQ_SECOND_ATTRIBUTE_LETTER});
    status = program.run(std::vector<std::string>(argv + 1, argv + argc));
    notice = program.exit_notice();
  }
  env.console().close();
  if (!notice.empty()) std::fprintf(stderr, "%s\n", notice.c_str());
  if (!setting_problem.empty())
    std::fprintf(stderr, "zq: %s\n", setting_problem.c_str());
  return status;
}
