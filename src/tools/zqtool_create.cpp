// zqtool create SCHEMA DB.STR: a new database from a schema.
// zqtool describe DB.STR: a database's schema.

#include <fstream>
#include <iterator>

#include "platform/dos_path.h"
#include "tools/database_builder.h"
#include "tools/tool_commands.h"

namespace zq {

// Converts between schema text and a database, in both directions. Creating parses the whole
// schema text, then builds the database with defaults from the first ZQ.SYS found beside the
// program or in the neighbouring runtime directory; describing reads a database and prints its
// schema. Both turn a SchemaError into a message and status 1.
std::string system_file_near(Env& env) {
  const std::string dir(directory_part(env.program_path()));
  // The names are appended directly, so the directory part has to end in its separator.
  for (const std::string& candidate : {dir + "ZQ.SYS", dir + "../runtime/ZQ.SYS"}) {
    if (env.file_exists(candidate)) return candidate;
  }
  return {};
}

int zqtool_create(ToolContext& context, std::span<const std::string> args) {
  if (args.size() != 2) {
    context.err << "usage: zqtool create SCHEMA DB.STR\n";
    return 2;
  }
  std::ifstream in(args[0], std::ios::binary);
  if (!in) {
    context.err << "zqtool: cannot read " << args[0] << "\n";
    return 1;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  try {
    // Parsing comes first, so a schema with a syntax error is reported before create_database is
    // called.
    const Schema schema = parse_schema(text);
    create_database(context.env, schema, args[1],
                    database_defaults(context.env, system_file_near(context.env)));
  } catch (const SchemaError& e) {
    if (e.line() > 0) {
      context.err << args[0] << ":" << e.line() << ": " << e.reason() << "\n";
    } else {
      context.err << "zqtool: " << e.reason() << "\n";
    }
    return 1;
  }
  return 0;
}

int zqtool_describe(ToolContext& context, std::span<const std::string> args) {
  if (args.size() != 1) {
    context.err << "usage: zqtool describe DB.STR\n";
    return 2;
  }
  try {
    context.out << print_schema(describe_database(context.env, args[0]));
  } catch (const SchemaError& e) {
    context.err << "zqtool: " << e.reason() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace zq
