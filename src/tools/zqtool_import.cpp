// zqtool import DB.STR PANEL FILE [--new-only|--update] [--format csv|merge]
//     [--separators AB] [--index N] [--fields N,N,..] [--rejects FILE]
//     [--commit-every N]
// imports the records of FILE into a panel as the import command of the
// record screen does: every record as a new one (default), only those
// whose key is new in the index (--new-only), or updating those whose key
// is found (--update). --separators gives the two separators of a
// delimited file (default CSV: "," and CR); --fields the field order (255
// skips a column). Rejected records are appended unchanged to the rejects
// file and listed with their reasons on the error output. Exit status 0
// when no record was rejected.

#include <charconv>

#include "exchange/field_order.h"
#include "exchange/record_import.h"
#include "tools/record_session.h"
#include "tools/tool_commands.h"

namespace zq {

namespace {

bool read_number(const std::string& text, int& out) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && out >= 0;
}

bool read_field_order(const std::string& text, std::vector<int>& out) {
  std::optional<std::vector<int>> order = parse_field_order(text);
  if (!order) return false;
  out.insert(out.end(), order->begin(), order->end());
  return true;
}

// The options after the three plain arguments; false on a bad one.
bool read_options(std::span<const std::string> args, std::vector<std::string>& plain,
                  ImportOptions& options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    if (a == "--new-only") {
      options.mode = ImportMode::kNewKeysOnly;
    } else if (a == "--update") {
      options.mode = ImportMode::kUpdate;
    } else if (a == "--format" && has_value) {
      const std::string& f = args[++i];
      if (f == "csv") {
        options.format = ImportFormat::csv();
      } else if (f == "merge") {
        options.format = ImportFormat::merge();
      } else {
        return false;
      }
    } else if (a == "--separators" && has_value && args[i + 1].size() == 2) {
      options.format.kind = ImportFormat::kDelimited;
      options.format.separator_1 = static_cast<uint8_t>(args[++i][0]);
      options.format.separator_2 = static_cast<uint8_t>(args[i][1]);
    } else if (a == "--index" && has_value) {
      if (!read_number(args[++i], options.index)) return false;
    } else if (a == "--fields" && has_value) {
      if (!read_field_order(args[++i], options.field_order)) return false;
    } else if (a == "--rejects" && has_value) {
      options.rejects_path = args[++i];
    } else if (a == "--commit-every" && has_value) {
      if (!read_number(args[++i], options.records_per_commit)) return false;
    } else if (a.starts_with("--")) {
      return false;
    } else {
      plain.push_back(a);
    }
  }
  return plain.size() == 3;
}

}  // namespace

int zqtool_import(ToolContext& context, std::span<const std::string> args) {
  std::vector<std::string> plain;
  ImportOptions options;
  int panel = 0;
  if (!read_options(args, plain, options) || !read_number(plain[1], panel)) {
    context.err
        << "usage: zqtool import DB.STR PANEL FILE [--new-only|--update] "
           "[--format csv|merge] [--separators AB] [--index N] [--fields N,N,..] "
           "[--rejects FILE] [--commit-every N]\n";
    return 2;
  }
  std::vector<uint8_t> input;
  if (!read_whole_file(context.env, plain[2], input)) {
    context.err << "zqtool: cannot read " << plain[2] << "\n";
    return 1;
  }
  RecordSession session(context.env, plain[0]);
  if (!session.opened()) {
    context.err << "zqtool: " << session.why() << "\n";
    return 1;
  }
  options.lock_retry = session.lock_retry();
  ApplyTarget target = session.target();
  const ImportResult result = import_records(target, panel, input, options);
  for (const ImportRejection& r : result.rejected)
    context.err << "rejected at byte " << r.position << ": " << r.reason << "\n";
  if (!result.ended_why.empty())
    context.err << "zqtool: the import ended: " << result.ended_why << "\n";
  if (result.rejects_failed)
    context.err << "zqtool: cannot write the rejects file " << options.rejects_path
                << "\n";
  context.out << "added " << result.counts.added << ", rejected "
              << result.counts.rejected << ", found by key " << result.counts.found
              << "\n";
  return result.counts.rejected == 0 && result.ended_why.empty() ? 0 : 1;
}

}  // namespace zq
