// zqtool: creates, describes, checks and exports databases, and runs
// calculations, from the command line. `zqtool help` lists the commands.

#include <iostream>
#include <string>
#include <vector>

#include "platform/posix_env.h"
#include "storage/sync_setting.h"
#include "tools/tool_commands.h"

int main(int argc, char** argv) {
  zq::PosixEnv env;
  if (const std::string problem = zq::sync_setting(env).problem; !problem.empty())
    std::cerr << "zqtool: " << problem << "\n";
  zq::ToolContext context{env, std::cout, std::cerr};
  std::vector<std::string> args(argv + 1, argv + argc);
  return zq::run_zqtool(context, args);
}
