// The commands of zqtool. Each command lives in a file of its own
// (zqtool_<name>.cpp) and is listed in the table of zqtool_main.cpp.

#ifndef ZQ_TOOLS_TOOL_COMMANDS_H_
#define ZQ_TOOLS_TOOL_COMMANDS_H_

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "platform/env.h"

namespace zq {

struct ToolContext {
  Env& env;
  std::ostream& out;
  std::ostream& err;
};

// A command's entry point: its arguments (after the command name); returns
// the exit status (0 success, 1 failure, 2 bad usage).
using ToolCommandFunction = int (*)(ToolContext& context,
                                    std::span<const std::string> args);

struct ToolCommand {
  const char* name;
  const char* usage;  // the arguments, for the help text
  const char* summary;
  ToolCommandFunction run;
};

// Runs zqtool over its arguments (argv[1..]).
int run_zqtool(ToolContext& context, std::span<const std::string> args);

// The whole of the file at `path`; false when it cannot be read.
bool read_whole_file(Env& env, const std::string& path, std::vector<uint8_t>& out);

// The system file beside the tools or beside the programs of the build;
// empty when there is none.
std::string system_file_near(Env& env);

// Code page 437 text as UTF-8, line by line (the line feeds kept): what a
// report written for the screen shows.
std::string screen_text(const std::string& cp437);

}  // namespace zq

#endif  // ZQ_TOOLS_TOOL_COMMANDS_H_
