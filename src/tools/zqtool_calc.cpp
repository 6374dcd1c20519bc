// zqtool calc 'SOURCE': compiles a calculation and evaluates it, for tests
// and designers.
//
//   zqtool calc [--system PATH] [--field N=VALUE] [--text N=VALUE]
//               [--rv N=VALUE] [--record DB.STR PANEL RECORD] 'SOURCE'
//
// The source is written as calc/source_text.h describes ({N} is field N).
// Fields and report variables are absent unless given: --field gives a
// number when VALUE is one (an optional minus, digits, an optional point
// and digits) and a text otherwise, --text always a text. --record takes
// the fields from record RECORD of panel PANEL of a database instead (its
// links followed and its derived fields computed, with the database's
// character tables); --field and --text are not used with it. The keyword
// list, the message texts and the national tables come from --system (a
// system file, a .zqs source or a directory of them), else from ZQ.SYS
// beside the program or in the build tree's runtime directory.
//
// Prints the value on one line (a number in plain decimal notation, a text
// as it is, a long text with its line breaks) and exits with 0; a compile
// error prints "error N: TEXT (line L, column C)" and exits with 1.

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "calc/compiler.h"
#include "calc/evaluator.h"
#include "calc/source_text.h"
#include "storage/content_stream.h"
#include "platform/cp437.h"
#include "platform/utf8.h"
#include "records/field_calculations.h"
#include "records/panel_store.h"
#include "records/record_file.h"
#include "storage/storage.h"
#include "tools/database_files.h"
#include "console/system_file_source.h"
#include "console/system_file_writer.h"
#include "tools/tool_commands.h"

namespace zq {

namespace {

constexpr char kUsage[] =
    "usage: zqtool calc [--system PATH] [--field N=VALUE] [--text N=VALUE] [--rv N=VALUE]\n"
    "                   [--record DB.STR PANEL RECORD] 'SOURCE'\n"
    "  {N} in SOURCE is field N; --field gives it a number or a text, --text a text,\n"
    "  --record takes the fields from a stored record; --rv gives report variable N;\n"
    "  --system names the system file or its sources\n";

// The record named by --record.
struct RecordChoice {
  std::string database;
  int panel = 0;
  uint32_t record = 0;
};

// UTF-8 as code page 437 (newlines kept); characters outside it become "?".
std::string to_cp437(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    const Utf8Decode d = decode_utf8(utf8);
    const size_t length = std::max<size_t>(d.length, 1);
    std::optional<uint8_t> c;
    if (d.status == Utf8Decode::kComplete) {
      c = d.code_point == '\n' ? std::optional<uint8_t>('\n') : unicode_to_cp437(d.code_point);
    }
    out.push_back(static_cast<char>(c.value_or('?')));
    utf8.remove_prefix(std::min(length, utf8.size()));
  }
  return out;
}

std::string to_utf8(std::span<const uint8_t> cp437) { return cp437_to_utf8(cp437); }

// The characters of a stored text or screen, line breaks as newlines.
std::string plain_text(std::span<const uint8_t> content) {
  std::string out;
  ContentReader reader(content);
  for (ContentItem item = reader.next(); item.kind != ContentItem::Kind::kEnd;
       item = reader.next()) {
    if (item.kind == ContentItem::Kind::kRun) out += to_utf8(item.bytes);
    if (item.kind == ContentItem::Kind::kLineBreak) out += '\n';
  }
  return out;
}

bool is_plain_number(std::string_view s) {
  size_t i = s.starts_with('-') ? 1 : 0;
  const size_t digits_from = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i == digits_from) return false;
  if (i < s.size() && s[i] == '.') {
    const size_t fraction_from = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == fraction_from) return false;
  }
  return i == s.size();
}

Result<std::string> read_whole_file(Env& env, const std::string& path) {
  auto file = env.open_file(path, {});
  if (!file) return file.status();
  auto size = (*file)->size();
  if (!size) return size.status();
  std::string text(static_cast<size_t>(size.value()), '\0');
  auto n = (*file)->read_at(
      0, std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), text.size()));
  if (!n) return n.status();
  text.resize(n.value());
  return text;
}

// The contents from a system file, a source, or a directory of sources.
std::optional<SystemFileContents> load_system(ToolContext& context, const std::string& path) {
  std::vector<std::string> sources;
  if (context.env.directory_exists(path)) {
    auto entries = context.env.list_directory(path);
    if (!entries) return std::nullopt;
    for (const DirEntry& e : entries.value()) {
      if (!e.is_directory && e.name.ends_with(".zqs")) sources.push_back(path + "/" + e.name);
    }
    std::sort(sources.begin(), sources.end());
  } else if (path.ends_with(".zqs")) {
    sources.push_back(path);
  } else {
    auto contents = read_system_file(context.env, path);
    if (!contents) return std::nullopt;
    return contents.value();
  }
  SystemFileContents contents = default_system_file_contents();
  for (const std::string& source : sources) {
    auto text = read_whole_file(context.env, source);
    if (!text) return std::nullopt;
    try {
      parse_system_file_source(text.value(), source, contents);
    } catch (const SourceError& e) {
      context.err << "zqtool: " << e.what() << "\n";
      return std::nullopt;
    }
  }
  return contents;
}

std::optional<SystemFileContents> find_system(ToolContext& context) {
  const std::string path = system_file_near(context.env);
  if (path.empty()) return std::nullopt;
  return load_system(context, path);
}

class ToolFields final : public CalcFields {
 public:
  bool field_value(std::span<const uint8_t> path, CalcValue& out) override {
    if (path.size() != 2) return false;
    for (const auto& [n, value] : values) {
      if (n == path[1]) {
        out = value;
        return true;
      }
    }
    return false;
  }
  std::vector<uint8_t> long_text(uint32_t) override { return {}; }
  std::vector<std::pair<int, CalcValue>> values;
};

class ToolReportVariables final : public CalcReportVariables {
 public:
  bool report_variable(int n, CalcValue& out) override {
    for (const auto& [k, value] : values) {
      if (k == n) {
        out = value;
        return true;
      }
    }
    return false;
  }
  std::vector<std::pair<int, CalcValue>> values;
};

// Notices of the evaluation go to the error stream.
class ToolMessages final : public CalcMessages {
 public:
  ToolMessages(ToolContext& context, const SystemFileContents& contents)
      : context_(context), contents_(contents) {}
  void message_and_wait(int text) override {
    auto it = contents_.short_texts.find(text);
    context_.err << "zqtool: " << (it == contents_.short_texts.end() ? "" : plain_text(it->second))
                 << " (text " << text << ")\n";
  }
  void message_then_close(int screen) override {
    auto it = contents_.screens.find(screen);
    context_.err << "zqtool: " << (it == contents_.screens.end() ? "" : plain_text(it->second))
                 << " (screen " << screen << ")\n";
  }

 private:
  ToolContext& context_;
  const SystemFileContents& contents_;
};

// "N=VALUE" with N in 1..255.
bool parse_assignment(const std::string& arg, int& n, std::string& value) {
  const size_t eq = arg.find('=');
  if (eq == std::string::npos || eq == 0 || eq > 3) return false;
  n = 0;
  for (size_t i = 0; i < eq; ++i) {
    if (arg[i] < '0' || arg[i] > '9') return false;
    n = n * 10 + (arg[i] - '0');
  }
  value = arg.substr(eq + 1);
  return n >= 1 && n <= 255;
}

CalcValue value_of(const std::string& text, bool as_text) {
  CalcValue v;
  if (!as_text && is_plain_number(text)) {
    v.set_number(decimal_parse(text));
  } else {
    v.set_text(to_cp437(text));
  }
  return v;
}

}  // namespace

int zqtool_calc(ToolContext& context, std::span<const std::string> args) {
  std::optional<std::string> system_path;
  std::optional<std::string> source;
  ToolFields fields;
  ToolReportVariables report;
  std::optional<RecordChoice> chosen;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help") {
      context.out << kUsage;
      return 0;
    }
    if (a == "--record") {
      int panel = 0;
      int record = 0;
      if (i + 3 >= args.size() ||
          std::from_chars(args[i + 2].data(), args[i + 2].data() + args[i + 2].size(), panel).ec !=
              std::errc() ||
          std::from_chars(args[i + 3].data(), args[i + 3].data() + args[i + 3].size(), record).ec !=
              std::errc() ||
          panel < 1 || record < 1) {
        context.err << kUsage;
        return 2;
      }
      chosen = RecordChoice{args[i + 1], panel, static_cast<uint32_t>(record)};
      i += 3;
      continue;
    }
    const bool takes_value = a == "--system" || a == "--field" || a == "--text" || a == "--rv";
    if (takes_value) {
      if (i + 1 >= args.size()) {
        context.err << kUsage;
        return 2;
      }
      const std::string& v = args[++i];
      int n = 0;
      std::string value;
      if (a == "--system") {
        system_path = v;
      } else if (!parse_assignment(v, n, value)) {
        context.err << "zqtool: " << a << " needs N=VALUE with N from 1 to 255\n";
        return 2;
      } else if (a == "--rv") {
        report.values.emplace_back(n, value_of(value, false));
      } else {
        fields.values.emplace_back(n, value_of(value, a == "--text"));
      }
    } else if (!source && !a.starts_with("--")) {
      source = a;
    } else {
      context.err << kUsage;
      return 2;
    }
  }
  if (!source) {
    context.err << kUsage;
    return 2;
  }
  const std::optional<SystemFileContents> contents =
      system_path ? load_system(context, *system_path) : find_system(context);
  if (!contents) {
    context.err << "zqtool: no system file to take the keywords from"
                << (system_path ? " in " + *system_path : std::string()) << "\n";
    return 1;
  }

  // A stored record brings its database's tables.
  QuietNotices notices(context.env);
  Storage storage(context.env, notices);
  std::optional<DatabaseTables> tables;
  if (chosen) {
    std::vector<std::string> missing;
    if (!open_database_for_reading(storage, chosen->database, missing)) {
      context.err << "zqtool: cannot open " << chosen->database << "\n";
      return 1;
    }
    tables = database_tables(storage.structure_store());
  }

  CalcConventions conventions;
  conventions.national.upper_case_table = tables ? tables->upper_case : contents->upper_case;
  std::vector<uint8_t> months = {static_cast<uint8_t>(contents->months.size())};
  months.insert(months.end(), contents->months.begin(), contents->months.end());
  conventions.national.read_month_block(months);
  if (tables) {
    // The database's own point, separator, date order and month names.
    conventions.national.read_settings_object(tables->settings_object);
    conventions.national.read_month_block(tables->month_block);
  }
  conventions.collating = tables ? tables->collating : contents->collating;
  const KeywordList keywords = KeywordList::parse(KeywordList::encode(contents->keywords));
  const CalcCompiler compiler(keywords, conventions);

  const CompileResult compiled = compiler.compile(calculation_source_from_text(to_cp437(*source)));
  if (!compiled.ok()) {
    auto text = contents->short_texts.find(compiled.error.text());
    context.out << "error " << compiled.error.number << ": "
                << (text == contents->short_texts.end() ? std::string() : plain_text(text->second))
                << " (line " << compiled.error.where.line << ", column "
                << compiled.error.where.column << ")\n";
    return 1;
  }

  ToolMessages messages(context, *contents);
  CalcEvaluator evaluator(conventions, messages, context.env);
  evaluator.set_fields(&fields);
  evaluator.set_report_variables(&report);

  std::optional<PanelStore> panels;
  std::optional<Collation> collation;
  std::optional<FieldCalculations> record_fields;
  std::optional<FieldCalculations::Reading> reading;
  std::optional<PanelDefinition> panel;
  std::vector<uint8_t> record;
  if (chosen) {
    // The field calculations keep the panel and the record: both live
    // until the evaluation is done.
    panels.emplace(storage);
    panel = panels->definition(chosen->panel);
    if (!panel) {
      context.err << "zqtool: " << chosen->database << " has no panel " << chosen->panel << "\n";
      return 1;
    }
    RecordFile file(storage, *panel, panels->data_file_path(*panel), kModeSharedRead);
    if (chosen->record > file.count()) {
      context.err << "zqtool: panel " << chosen->panel << " has no record " << chosen->record << "\n";
      return 1;
    }
    record = file.read(chosen->record);
    collation.emplace(tables->collating, tables->upper_case);
    record_fields.emplace(storage, *panels, evaluator, *collation, conventions.national);
    reading.emplace(*record_fields, FieldCalculations::Record{*panel, record, chosen->record});
  }
  const CalcResult& result = evaluator.evaluate(compiled.code);
  if (result.is_number()) {
    context.out << decimal_plain_text(result.number()) << "\n";
  } else if (result.type == CalcType::kLongText) {
    context.out << plain_text(evaluator.long_text(result)) << "\n";
  } else {
    context.out << to_utf8(result.data()) << "\n";
  }
  return 0;
}

}  // namespace zq
