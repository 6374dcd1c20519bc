// zqtool check DB.STR: what is wrong with a database, one problem a line.

#include "tools/database_check.h"
#include "tools/tool_commands.h"

namespace zq {

int zqtool_check(ToolContext& context, std::span<const std::string> args) {
  if (args.size() != 1) {
    context.err << "usage: zqtool check DB.STR\n";
    return 2;
  }
  const std::vector<std::string> problems = check_database(context.env, args[0]);
  for (const std::string& p : problems) context.out << p << "\n";
  if (problems.empty()) context.out << args[0] << ": no problems found\n";
  return problems.empty() ? 0 : 1;
}

}  // namespace zq
