// zqtool sysfile ZQ.SYS: the system file printed back as source.

#include "console/system_file_writer.h"
#include "tools/tool_commands.h"

namespace zq {

int zqtool_print_system_file(ToolContext& context, std::span<const std::string> args) {
  if (args.size() != 1) {
    context.err << "usage: zqtool sysfile ZQ.SYS\n";
    return 2;
  }
  auto contents = read_system_file(context.env, args[0]);
  if (!contents) {
    context.err << "zqtool: " << args[0] << " is not a readable system file (DOS error "
                << contents.dos_code() << ")\n";
    return 1;
  }
  context.out << print_system_file_source(contents.value());
  return 0;
}

}  // namespace zq
