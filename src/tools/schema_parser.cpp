/*
 * Turns schema text into a Schema and a Schema back into text. Reading goes line by line: each
 * line is split into words, the first word picks a handler, and the handler adds its result to the
 * newest panel or report, so the order of statements carries meaning. Text, body and menu blocks
 * take further lines themselves by moving the shared line position. References between panels,
 * reports and menus are checked after the last line, because a statement may name something
 * defined further down. Printing leaves out values that equal the defaults and relies on the
 * reader to restore them, so a new option needs a matching change on both sides.
 */
#include <algorithm>
#include <cctype>
#include <sstream>

#include "tools/schema.h"

namespace zq {
namespace {

// The words of a line; "quoted text" is one word (\" and \\ inside; any
// other backslash stays, so that a long text's \n reaches its field).
std::vector<std::string> tokens(std::string_view line, int line_no) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[at]))) {
      ++at;
      continue;
    }
    // A # starts a comment at the start of a word alone. Inside a word, as in a#b, or inside
    // quotes it is an ordinary character.
    if (line[at] == '#') break;
    std::string word;
    // Quotes count at the start of a word alone, and the closing quote ends the word even when no
    // space follows: "a"b gives the words a and b. An empty pair of quotes yields an empty word,
    // which is how an empty value can be written.
    if (line[at] == '"') {
      ++at;
      bool closed = false;
      while (at < line.size()) {
        char c = line[at++];
        if (c == '\\' && at < line.size()) {
          if (line[at] != '"' && line[at] != '\\') word += c;
          word += line[at++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          word += c;
        }
      }
      if (!closed) throw SchemaError(line_no, "a quote is not closed");
    } else {
      while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at]))) word += line[at++];
    }
    out.push_back(word);
  }
  return out;
}

// Converts a whole word to an int within low..high, both included; what names the value in the
// message. The range test runs on the long long, so the cast at the end cannot lose digits as long
// as the callers' bounds fit an int.
int number(const std::string& word, int low, int high, int line, const char* what) {
  size_t used = 0;
  long long n = 0;
  try {
    n = std::stoll(word, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // The count of characters read must equal the length of the word, which refuses trailing text:
  // for 12x stoll reads 2 of 3 characters. For abc, or a number too large for long long, stoll
  // throws and the count is 0, so both end in the same message.
  if (used != word.size() || n < low || n > high) {
    throw SchemaError(line, std::string(what) + " \"" + word + "\" is not a number from " +
                                std::to_string(low) + " to " + std::to_string(high));
  }
  return static_cast<int>(n);
}

// Holds the state of one parse: the split lines, the current position and the schema built so far.
// An object serves for one call of parse(), which moves the schema out.
class Parser {
 public:
  explicit Parser(std::string_view text) {
    std::istringstream in{std::string(text)};
    for (std::string l; std::getline(in, l);) {
      // Strips the carriage return of a CRLF file. Without this the comparisons with "end" in the
      // text and body blocks would fail, since they match the whole line.
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines_.push_back(l);
    }
  }

  Schema parse() {
    // The position is a member rather than a local because the block handlers advance it. They
    // return with it on their closing "end" line, and the increment here then steps past that
    // line.
    for (line_ = 0; line_ < lines_.size(); ++line_) {
      const int no = static_cast<int>(line_) + 1;
      std::vector<std::string> w = tokens(lines_[line_], no);
      if (w.empty()) continue;
      const std::string& what = w[0];
      if (what == "panel") {
        panel_line(w, no);
      } else if (what == "login") {
        if (w.size() != 2) throw SchemaError(no, "login PANEL");
        if (schema_.login_panel != 0) throw SchemaError(no, "the log-in panel is named twice");
        schema_.login_panel = number(w[1], 1, 99, no, "panel");
        schema_.login_line = no;
      } else if (what == "menu") {
        // The statements panel, login and menu are tested before the check for a first panel, so
        // they may open a schema. The ones below need a panel, and most of them write into the
        // newest one.
        menu_block(w, no);
      } else if (schema_.panels.empty()) {
        throw SchemaError(no, "\"" + what + "\" before the first panel");
      } else if (what == "window") {
        window_line(w, no);
      } else if (what == "flags") {
        flags_line(w, no);
      } else if (what == "text") {
        text_block(no);
      } else if (what == "field") {
        field_line(w, no);
      } else if (what == "index") {
        index_line(w, no);
      } else if (what == "link") {
        link_line(w, no);
      } else if (what == "record") {
        record_line(w, no);
      } else if (what == "report") {
        report_line(w, no);
      } else if (what == "body") {
        body_block(no);
      } else if (what == "where") {
        where_line(w, no);
      } else {
        throw SchemaError(no, "unknown statement \"" + what + "\"");
      }
    }
    // A report may name a panel that is defined after it, so this waits until all lines are read.
    // The error still points at the report's own line.
    for (const SchemaReport& r : schema_.reports) {
      if (std::none_of(schema_.panels.begin(), schema_.panels.end(),
                       [&](const SchemaPanel& p) { return p.number == r.definition.panel(); })) {
        throw SchemaError(r.line, "the report's panel " + std::to_string(r.definition.panel()) +
                                      " is not defined");
      }
    }
    check_menus();
    if (schema_.login_panel != 0 &&
        std::none_of(schema_.panels.begin(), schema_.panels.end(),
                     [&](const SchemaPanel& p) { return p.number == schema_.login_panel; })) {
      throw SchemaError(schema_.login_line, "the log-in panel " +
                                                std::to_string(schema_.login_panel) + " is not defined");
    }
    // A member is not moved implicitly on return; without std::move the whole schema would be
    // copied.
    return std::move(schema_);
  }

 private:
  // The panel that the current statement belongs to, which is the last one defined. The vector
  // must not be empty; parse() ensures that before it calls a handler that uses this. The
  // reference becomes invalid when another panel is added.
  SchemaPanel& panel() { return schema_.panels.back(); }

  void panel_line(const std::vector<std::string>& w, int no) {
    if (w.size() < 3 || w.size() > 4) throw SchemaError(no, "panel NUMBER FILE [\"TITLE\"]");
    SchemaPanel p;
    p.line = no;
    p.number = number(w[1], 1, 99, no, "panel");
    // Panel numbers are unique across the schema, since links, reports, menu entries and the
    // log-in refer to a panel by its number.
    for (const SchemaPanel& q : schema_.panels) {
      if (q.number == p.number) throw SchemaError(no, "panel " + w[1] + " is defined twice");
    }
    p.data_file = w[2];
    if (w.size() == 4) p.title = w[3];
    schema_.panels.push_back(std::move(p));
  }

  void window_line(const std::vector<std::string>& w, int no) {
    if (w.size() != 5) throw SchemaError(no, "window COLUMN ROW WIDTH HEIGHT");
    // Column and row are stored before width and height because they limit them: the window must
    // fit a screen of 80 columns and 25 rows. With column 1 the width may be up to 79, and with
    // row 9 the height may be up to 16.
    panel().col = number(w[1], 0, 79, no, "column");
    panel().row = number(w[2], 0, 24, no, "row");
    panel().width = number(w[3], 1, 80 - panel().col, no, "width");
    panel().height = number(w[4], 1, 25 - panel().row, no, "height");
  }

  void flags_line(const std::vector<std::string>& w, int no) {
    for (size_t i = 1; i < w.size(); ++i) {
      if (w[i] == "typing-new") {
        // The bits are added to those already set, so flags may be spread over several lines. 0x82
        // contains the 0x80 of typing-ask, hence giving both words has the same result as
        // typing-new alone.
        panel().flags |= 0x82;
      } else if (w[i] == "typing-ask") {
        panel().flags |= 0x80;
      } else if (w[i] == "store-on-last") {
        panel().flags |= 0x01;
      } else if (w[i] == "key-line") {
        panel().flags |= 0x08;
      } else {
        throw SchemaError(no, "unknown panel flag \"" + w[i] + "\"");
      }
    }
  }

  void text_block(int no) {
    if (!panel().text.empty()) throw SchemaError(no, "the panel has a text already");
    panel().text_line = no + 1;
    for (++line_; line_ < lines_.size(); ++line_) {
      // The lines are taken raw, without splitting into words, so # and quotes are part of the
      // text and indentation is kept. The end line must be exactly "end"; with a leading space it
      // would count as text.
      if (lines_[line_] == "end") return;
      panel().text.push_back(lines_[line_]);
    }
    throw SchemaError(no, "the text has no \"end\" line");
  }

  void field_line(const std::vector<std::string>& w, int no) {
    if (w.size() < 3) throw SchemaError(no, "field NUMBER PICTURE|marker [OPTIONS]");
    SchemaField f;
    f.line = no;
    f.number = number(w[1], 1, 255, no, "field");
    // Field numbers need to be unique within their panel alone; another panel may use the same
    // number again.
    for (const SchemaField& g : panel().fields) {
      if (g.number == f.number) throw SchemaError(no, "field " + w[1] + " is defined twice");
    }
    if (w[2] == "marker") {
      f.marker = true;
    } else {
      f.picture = w[2];
    }
    // Options may come in any order. At the top of each round i stands on an option word, and the
    // code that takes its values leaves i on the last word used.
    for (size_t i = 3; i < w.size(); ++i) {
      const std::string& o = w[i];
      // Moves i to the following word and returns it, or reports which value the option lacks.
      // Each call consumes one word, so the order of the calls is the order of the values on the
      // line.
      auto next = [&](const char* what) -> const std::string& {
        if (i + 1 >= w.size()) throw SchemaError(no, "\"" + o + "\" needs " + what);
        return w[++i];
      };
      if (o == "derived") f.derived = true;
      else if (o == "required") f.required = true;
      else if (o == "protected") f.protected_field = true;
      else if (o == "hidden") f.hidden = true;
      else if (o == "advance") f.auto_advance = true;
      else if (o == "right") f.right_aligned = true;
      else if (o == "autonumber" || o == "autonumber-reserve") {
        f.reserve_number = o == "autonumber-reserve";
        // The upper bound is the largest value number() can return, although the field itself
        // holds 64 bits.
        f.auto_number = number(next("a start value"), 0, 2147483647, no, "start value");
      } else if (o == "timing") f.timing = number(next("0..3"), 0, 3, no, "timing");
      else if (o == "validate") {
        const std::string& v = next("entry or commit");
        if (v == "entry") f.validation_timing = 4;
        else if (v == "commit") f.validation_timing = 8;
        else throw SchemaError(no, "validate entry|commit");
      } else if (o == "calc") f.calculation = next("a calculation");
      else if (o == "initial") f.initial = next("a value");
      else if (o == "check") f.condition = next("a condition");
      else if (o == "range") {
        // The low bound is taken in a statement of its own, so that it is the first of the two
        // words.
        const std::string low = next("two bounds");
        f.range = std::make_pair(low, next("two bounds"));
      } else if (o == "description") f.description = next("a text");
      else if (o == "help") f.help = next("a text");
      else if (o == "year-window") f.year_window = number(next("0..99"), 0, 99, no, "year window");
      else if (o == "columns") {
        // The first number is the index and the rest are fields: columns 2 5 7 gives index 2 with
        // the columns 5 and 7. That is why at least two numbers are needed.
        f.list_columns = field_numbers(w, i, no);
        if (f.list_columns.size() < 2) throw SchemaError(no, "columns INDEX FIELD...");
        // field_numbers accepts values up to 255, but an index goes only to 199 as in index_line,
        // so the first number is tested again.
        if (f.list_columns[0] > 199) throw SchemaError(no, "columns INDEX FIELD...: no index " + std::to_string(f.list_columns[0]));
      } else if (o == "post") {
        SchemaPosting posting;
        const std::string& how = next("add or subtract");
        if (how != "add" && how != "subtract") throw SchemaError(no, "post add|subtract LINKFIELD TARGETFIELD");
        posting.subtract = how == "subtract";
        posting.link_field = number(next("a link field"), 1, 255, no, "link field");
        posting.target_field = number(next("a target field"), 1, 255, no, "target field");
        // Postings add up: a field may have several post options, each with its own target. An
        // option with a single value, such as calc, instead replaces what an earlier one set.
        f.postings.push_back(posting);
      }
      else if (o == "at") {
        // The order is column, then row. The "at" of a menu has the row first.
        f.col = number(next("a column"), 0, 79, no, "column");
        f.row = number(next("a row"), 0, 24, no, "row");
      } else {
        throw SchemaError(no, "unknown field option \"" + o + "\"");
      }
    }
    panel().fields.push_back(std::move(f));
  }

  // Collects the numbers that follow w[i] and leaves i on the last one taken, or unchanged when
  // there is none. It stops at the first word that does not begin with a digit, which is how the
  // next option ends a list. A word such as 5x does begin with one, so number() refuses it instead
  // of ending the list.
  std::vector<int> field_numbers(const std::vector<std::string>& w, size_t& i, int no) {
    std::vector<int> out;
    while (i + 1 < w.size() && !w[i + 1].empty() && std::isdigit(static_cast<unsigned char>(w[i + 1][0]))) {
      out.push_back(number(w[++i], 1, 255, no, "field"));
    }
    return out;
  }

  void index_line(const std::vector<std::string>& w, int no) {
    if (w.size() < 4 || w[2] != "keys") throw SchemaError(no, "index NUMBER keys FIELD... [if FIELD...]");
    SchemaIndex x;
    x.line = no;
    x.number = number(w[1], 1, 199, no, "index");
    // Starts on the word "keys". For index 3 keys 4 5 if 6 the keys become 4 and 5 with i on 4,
    // then "if" is read at 5 and the condition 6 leaves i on 6, the last word.
    size_t i = 2;
    x.keys = field_numbers(w, i, no);
    if (x.keys.empty()) throw SchemaError(no, "an index needs key fields");
    if (i + 1 < w.size()) {
      if (w[++i] != "if") throw SchemaError(no, "index NUMBER keys FIELD... [if FIELD...]");
      x.conditions = field_numbers(w, i, no);
    }
    // Anything left after the two lists is an error, so a misspelt or misplaced word is not
    // silently dropped.
    if (i + 1 < w.size()) throw SchemaError(no, "unexpected \"" + w[i + 1] + "\"");
    for (const SchemaIndex& y : panel().indexes) {
      if (y.number == x.number) throw SchemaError(no, "index " + w[1] + " is defined twice");
    }
    panel().indexes.push_back(std::move(x));
  }

  void link_line(const std::vector<std::string>& w, int no) {
    if (w.size() < 4) throw SchemaError(no, "link FIELD panel NUMBER [OPTIONS]");
    SchemaLink l;
    l.line = no;
    l.field = number(w[1], 1, 255, no, "field");
    for (size_t i = 2; i < w.size(); ++i) {
      const std::string& o = w[i];
      auto next = [&]() -> const std::string& {
        if (i + 1 >= w.size()) throw SchemaError(no, "\"" + o + "\" needs a value");
        return w[++i];
      };
      if (o == "panel") l.panel = number(next(), 1, 99, no, "panel");
      else if (o == "index") l.index = number(next(), 0, 199, no, "index");
      else if (o == "start") l.start = number(next(), 0, 255, no, "field");
      else if (o == "keys") l.keys = field_numbers(w, i, no);
      else if (o == "style") l.style = number(next(), 0, 7, no, "style");
      else if (o == "columns") {
        l.columns = field_numbers(w, i, no);
        if (l.columns.empty()) throw SchemaError(no, "columns FIELD...");
      }
      else if (o == "window") {
        l.list_window = true;
        // The four values follow in the order flags, column, row, width, each a number from 0 to
        // 255.
        for (int k = 0; k < 4; ++k) l.window.push_back(number(next(), 0, 255, no, "window value"));
      } else {
        throw SchemaError(no, "unknown link option \"" + o + "\"");
      }
    }
    // The panel is written as an option and may stand anywhere after the field. Since its range
    // starts at 1, a 0 here means it was not given.
    if (l.panel == 0) throw SchemaError(no, "a link needs its panel");
    panel().links.push_back(std::move(l));
  }

  void record_line(const std::vector<std::string>& w, int no) {
    // The statement word and its field and value pairs make an odd number of words, so an even
    // count means a value is missing. record 1 Smith 2 10 has five words.
    if (w.size() < 3 || w.size() % 2 == 0) throw SchemaError(no, "record FIELD VALUE [FIELD VALUE...]");
    SchemaRecord r;
    r.line = no;
    for (size_t i = 1; i + 1 < w.size(); i += 2) {
      const int field = number(w[i], 1, 255, no, "field");
      for (const auto& [f, v] : r.values) {
        if (f == field) throw SchemaError(no, "field " + w[i] + " is given twice");
      }
      // The value stays text, as it would be typed; it is not compared with the field's picture
      // here.
      r.values.emplace_back(field, w[i + 1]);
    }
    panel().records.push_back(std::move(r));
  }

  // menu NUMBER, then text ... end, at ROW COL and entry lines, to "end".
  void menu_block(const std::vector<std::string>& w, int no) {
    if (w.size() != 2) throw SchemaError(no, "menu NUMBER");
    SchemaMenu m;
    m.line = no;
    m.number = number(w[1], 1, 99, no, "menu");
    for (const SchemaMenu& other : schema_.menus) {
      if (other.number == m.number) throw SchemaError(no, "menu " + w[1] + " is defined twice");
    }
    // A menu reads its own lines up to its end, so "text" and "at" inside it mean the menu and not
    // the current panel. These lines go through tokens(), which allows blank lines, comments and
    // an indented end, except within the menu's text.
    for (++line_; line_ < lines_.size(); ++line_) {
      const int at = static_cast<int>(line_) + 1;
      std::vector<std::string> v = tokens(lines_[line_], at);
      if (v.empty()) continue;
      if (v[0] == "end") {
        // The menu is added once its end line is found. An unclosed one raises the error below,
        // reported at the line where the menu began.
        schema_.menus.push_back(std::move(m));
        return;
      }
      if (v[0] == "text") {
        // Leaves the position on the inner end line, and the outer loop steps past it. This end
        // closes the text alone; the menu needs another one.
        for (++line_;; ++line_) {
          if (line_ >= lines_.size()) throw SchemaError(at, "the text has no \"end\" line");
          if (lines_[line_] == "end") break;
          m.text.push_back(lines_[line_]);
        }
      } else if (v[0] == "at") {
        if (v.size() != 3) throw SchemaError(at, "at ROW COLUMN");
        m.row = number(v[1], 0, 24, at, "row");
        m.col = number(v[2], 0, 79, at, "column");
      } else if (v[0] == "entry") {
        m.entries.push_back(menu_entry(v, at));
      } else {
        throw SchemaError(at, "unknown menu statement \"" + v[0] + "\"");
      }
    }
    throw SchemaError(no, "the menu has no \"end\" line");
  }

  SchemaMenuEntry menu_entry(const std::vector<std::string>& v, int no) {
    if (v.size() < 3) throw SchemaError(no, "entry NUMBER KIND [OPTIONS]");
    SchemaMenuEntry e;
    e.line = no;
    e.number = number(v[1], 1, 99, no, "entry");
    const std::string& kind = v[2];
    size_t i = 3;
    // Here i is the next unread word, unlike in field_line, where it is the current one. So v[i -
    // 1] in the message is the word whose value is missing, either the kind or an option.
    auto next = [&]() -> const std::string& {
      if (i >= v.size()) throw SchemaError(no, "\"" + v[i - 1] + "\" needs a value");
      return v[i++];
    };
    if (kind == "panel" || kind == "panel-typed") {
      // The entry types set here are also the positions of the words in the kind table of
      // print_schema. The two must change together.
      e.type = kind == "panel" ? 1 : 6;
      e.panel = number(next(), 1, 99, no, "panel");
    } else if (kind == "report") {
      e.type = 2;
      e.target = number(next(), 1, 65535, no, "report");
    } else if (kind == "standard") {
      e.type = 3;
    } else if (kind == "reports") {
      e.type = 4;
    } else if (kind == "submenu") {
      e.type = 5;
      e.target = number(next(), 1, 99, no, "menu");
    } else if (kind == "program") {
      e.type = 7;
      e.command = next();
    } else if (kind == "maintenance") {
      e.type = 8;
    } else {
      throw SchemaError(no, "entry kinds: panel, panel-typed, report, standard, reports, "
                            "submenu, program, maintenance");
    }
    while (i < v.size()) {
      const std::string& o = v[i++];
      // Each option is tested together with the entry type. An option that is known but does not
      // suit the type, such as mode on a report entry, falls through to the last branch and is
      // refused.
      const bool panel_entry = e.type == 1 || e.type == 6;
      if (o == "index" && panel_entry) {
        e.index = number(next(), 0, 255, no, "index");
      } else if (o == "mode" && panel_entry) {
        e.mode = number(next(), 0, 255, no, "mode");
      } else if (o == "key" && e.type == 1) {
        e.key = next();
        if (e.key.empty() || e.key.size() > 4) throw SchemaError(no, "a key has 1 to 4 characters");
      } else if (o == "key-field" && e.type == 1) {
        e.field = number(next(), 1, 255, no, "field");
      } else if (o == "password") {
        e.password = next();
        if (e.password.size() > 8) throw SchemaError(no, "a password has at most 8 characters");
      } else {
        throw SchemaError(no, "\"" + o + "\" is no option of this entry");
      }
    }
    return e;
  }

  // Runs after the last line, because a submenu or report entry may refer to something defined
  // later.
  void check_menus() {
    for (const SchemaMenu& m : schema_.menus) {
      for (const SchemaMenuEntry& e : m.entries) {
        if (e.type == 5 && std::none_of(schema_.menus.begin(), schema_.menus.end(),
                                        [&](const SchemaMenu& n) { return n.number == e.target; })) {
          throw SchemaError(e.line, "menu " + std::to_string(e.target) + " is not defined");
        }
        // Reports have no number of their own: report 1 is the first in the schema, so a target is
        // valid up to the number of reports. Inserting a report shifts the targets of the ones
        // behind it.
        if (e.type == 2 && e.target > static_cast<int>(schema_.reports.size())) {
          throw SchemaError(e.line, "report " + std::to_string(e.target) + " is not defined");
        }
      }
    }
    // A schema without menus is accepted; once there is one, menu 1 must exist as the starting
    // point.
    if (!schema_.menus.empty() &&
        std::none_of(schema_.menus.begin(), schema_.menus.end(),
                     [](const SchemaMenu& n) { return n.number == 1; })) {
      throw SchemaError(schema_.menus.front().line, "the first menu is menu 1");
    }
  }

  // The whole input, split in advance so that the block handlers can move through it.
  std::vector<std::string> lines_;
  // Index of the current line, counted from 0. The line numbers in errors and in the schema count
  // from 1, hence the + 1 where they are derived.
  size_t line_ = 0;
  void report_line(const std::vector<std::string>& w, int no) {
    if (w.size() < 3) throw SchemaError(no, "report PANEL \"NAME\" [OPTION...]");
    SchemaReport r;
    r.line = no;
    ReportDefinition& d = r.definition;
    d.set_panel(number(w[1], 1, 99, no, "panel"));
    r.name = w[2];
    // Destination and kind bits are gathered in locals and stored after the loop, since the rules
    // below depend on all the options together and these may come in any order.
    uint8_t dest = 0;
    uint8_t kind_flags = 0;
    int kind = 0;
    size_t i = 3;
    auto next = [&]() -> const std::string& {
      if (i >= w.size()) throw SchemaError(no, "\"" + w[i - 1] + "\" needs a value");
      return w[i++];
    };
    // Reads a separator as one byte. A space or # must be quoted to arrive here as a word.
    auto character = [&]() -> uint8_t {
      const std::string& c = next();
      if (c.size() != 1) throw SchemaError(no, "a separator is one character");
      return static_cast<uint8_t>(c[0]);
    };
    while (i < w.size()) {
      const std::string& o = w[i++];
      if (o == "kind") {
        kind = number(next(), 0, ReportDefinition::kMaxKind, no, "kind");
      } else if (o == "blank-after") {
        kind_flags |= ReportDefinition::kBlankAfterRecord;
      } else if (o == "raw") {
        kind_flags |= ReportDefinition::kRawFile;
      } else if (o == "fields") {
        const std::string& f = next();
        if (f == "list") {
          kind_flags |= ReportDefinition::kListFields;
        } else if (f == "stored") {
          kind_flags |= ReportDefinition::kStoredFieldsOnly;
        } else if (f != "all") {
          throw SchemaError(no, "fields list, all or stored");
        }
      } else if (o == "order") {
        d.set_order_index(number(next(), 1, 199, no, "index"));
      } else if (o == "screen") {
        dest |= ReportDefinition::kScreen;
      } else if (o == "printer") {
        dest |= ReportDefinition::kPrinter;
        d.set_printer_port(number(next(), 1, 8, no, "printer port"));
      } else if (o == "port") {
        // Sets the port without making the printer a destination, whereas "printer" does both.
        d.set_printer_port(number(next(), 1, 8, no, "printer port"));
      } else if (o == "file") {
        dest |= ReportDefinition::kDiskFile;
        r.file_name = next();
      } else if (o == "overwrite") {
        dest |= ReportDefinition::kOverwrite;
      } else if (o == "selection") {
        dest |= ReportDefinition::kUseSelection;
      } else if (o == "outside") {
        dest |= ReportDefinition::kOutsideSelection;
      } else if (o == "option5") {
        dest |= ReportDefinition::kOptionFive;
      } else if (o == "top") {
        d.set_top_margin(number(next(), 0, 255, no, "top margin"));
      } else if (o == "left") {
        d.set_left_margin(number(next(), 0, 255, no, "left margin"));
      } else if (o == "gap") {
        d.set_page_gap(number(next(), 0, 9999, no, "page gap"));
      } else if (o == "length") {
        d.set_page_length(number(next(), 0, 9999, no, "page length"));
      } else if (o == "separators") {
        // Two separate statements fix the order: the first word on the line is separator 1, the
        // second is separator 2.
        d.set_separator(1, character());
        d.set_separator(2, character());
      } else {
        throw SchemaError(no, "unknown report option \"" + o + "\"");
      }
    }
    if ((kind_flags & ReportDefinition::kListFields) && (kind_flags & ReportDefinition::kStoredFieldsOnly)) {
      throw SchemaError(no, "fields list or stored, not both");
    }
    // Options that are not destinations leave the masked bits at 0, and such a report goes to the
    // screen.
    if ((dest & ReportDefinition::kDestinationMask) == 0) dest |= ReportDefinition::kScreen;
    // Comes after the default above, so an export that names no destination has the screen by now
    // and is refused too. The masked bits must equal the file bit exactly; a file together with a
    // printer is not accepted.
    if (kind >= ReportDefinition::kFirstExportKind &&
        (dest & ReportDefinition::kDestinationMask) != ReportDefinition::kDiskFile) {
      throw SchemaError(no, "an export (kind 3 and up) goes to a file only");
    }
    d.set_kind_flags(kind_flags);
    d.set_kind(kind);
    d.set_destination_flags(dest);
    // Kinds 3 and 4 are raw files whether or not "raw" was written. The bit is added to the flags
    // already stored, so the others stay.
    if (kind == 3 || kind == 4) d.set_kind_flags(d.kind_flags() | ReportDefinition::kRawFile);
    schema_.reports.push_back(std::move(r));
  }

  void where_line(const std::vector<std::string>& w, int no) {
    if (schema_.reports.empty()) throw SchemaError(no, "\"where\" before the first report");
    if (w.size() != 3) throw SchemaError(no, "where FIELD \"CONDITION\"");
    // Conditions go to the newest report in the order written. Exactly three words are expected,
    // so a condition with spaces must be quoted.
    schema_.reports.back().selection.push_back({no, number(w[1], 1, 255, no, "field"), w[2]});
  }

  void body_block(int no) {
    if (schema_.reports.empty()) throw SchemaError(no, "\"body\" before the first report");
    SchemaReport& r = schema_.reports.back();
    // The body's line number also serves as the mark that a body was read. It is at least 2 once
    // set, so 0 can stand for none.
    if (r.body_line != 0) throw SchemaError(no, "the report has a body already");
    r.body_line = no + 1;
    for (++line_; line_ < lines_.size(); ++line_) {
      if (lines_[line_] == "end") {
        // An empty vector means that the report has no body at all, so a body without lines is
        // kept as one empty line. It is then printed as a body with one blank line, which reads
        // back as the same value.
        if (r.body.empty()) r.body.push_back("");
        return;
      }
      r.body.push_back(lines_[line_]);
    }
    throw SchemaError(no, "the body has no \"end\" line");
  }

  Schema schema_;
};

// The counterpart of the quoted words in tokens(): a quote or backslash gets a backslash in front.
// The two characters \n are written as \\n and read back as \n.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Puts a space before each number, so the result can follow a keyword directly: 4 and 5 give " 4
// 5", and an empty list gives nothing.
std::string numbers(const std::vector<int>& v) {
  std::string out;
  for (int n : v) out += " " + std::to_string(n);
  return out;
}

}  // namespace

Schema parse_schema(std::string_view text) { return Parser(text).parse(); }

std::string print_schema(const Schema& schema) {
  std::string out;
  // Zero stands for no log-in panel. The line may come first because the parser accepts it before
  // any panel.
  if (schema.login_panel != 0) out += "login " + std::to_string(schema.login_panel) + "\n";
  // Panels are written ahead of the reports, since the parser refuses a report statement before
  // the first panel.
  for (const SchemaPanel& p : schema.panels) {
    if (!out.empty()) out += "\n";
    out += "panel " + std::to_string(p.number) + " " + p.data_file;
    if (!p.title.empty()) out += " " + quoted(p.title);
    out += "\nwindow " + std::to_string(p.col) + " " + std::to_string(p.row) + " " +
           std::to_string(p.width) + " " + std::to_string(p.height) + "\n";
    std::string flags;
    // Both bits of 0x82 must be set for typing-new. Testing 0x80 first would turn every typing-new
    // into typing-ask, because they share that bit.
    if ((p.flags & 0x82) == 0x82) flags += " typing-new";
    else if (p.flags & 0x80) flags += " typing-ask";
    if (p.flags & 0x01) flags += " store-on-last";
    if (p.flags & 0x08) flags += " key-line";
    if (!flags.empty()) out += "flags" + flags + "\n";
    if (!p.text.empty()) {
      out += "text\n";
      // Lines are written as they are, without quoting. Text that came from parse_schema holds no
      // line that is exactly "end", so the block closes where it should.
      for (const std::string& l : p.text) out += l + "\n";
      out += "end\n";
    }
    for (const SchemaField& f : p.fields) {
      out += "field " + std::to_string(f.number) + " " + (f.marker ? "marker" : f.picture);
      if (f.derived) out += " derived";
      if (f.required) out += " required";
      if (f.protected_field) out += " protected";
      if (f.hidden) out += " hidden";
      if (f.auto_advance) out += " advance";
      if (f.right_aligned) out += " right";
      // Tests whether a counter exists, not its value, so a counter that starts at 0 is written as
      // well. The same holds for the year window below.
      if (f.auto_number) {
        out += (f.reserve_number ? " autonumber-reserve " : " autonumber ") + std::to_string(*f.auto_number);
      }
      if (f.timing != 0) out += " timing " + std::to_string(f.timing);
      if (f.validation_timing == 4) out += " validate entry";
      if (f.validation_timing == 8) out += " validate commit";
      if (!f.calculation.empty()) out += " calc " + quoted(f.calculation);
      if (!f.initial.empty()) out += " initial " + quoted(f.initial);
      if (!f.condition.empty()) out += " check " + quoted(f.condition);
      if (f.range) out += " range " + quoted(f.range->first) + " " + quoted(f.range->second);
      if (!f.description.empty()) out += " description " + quoted(f.description);
      if (!f.help.empty()) out += " help " + quoted(f.help);
      if (f.year_window) out += " year-window " + std::to_string(*f.year_window);
      if (!f.list_columns.empty()) out += " columns" + numbers(f.list_columns);
      for (const SchemaPosting& posting : f.postings) {
        out += std::string(" post ") + (posting.subtract ? "subtract " : "add ") +
               std::to_string(posting.link_field) + " " + std::to_string(posting.target_field);
      }
      // A column of -1 means that no position was set. Column 0 is a real position and is written.
      if (f.col >= 0) out += " at " + std::to_string(f.col) + " " + std::to_string(f.row);
      out += "\n";
    }
    for (const SchemaIndex& x : p.indexes) {
      out += "index " + std::to_string(x.number) + " keys" + numbers(x.keys);
      if (!x.conditions.empty()) out += " if" + numbers(x.conditions);
      out += "\n";
    }
    // Sorts a copy, because the schema is const. The stable sort groups links by field number and
    // keeps several links of one field in their given order.
    std::vector<SchemaLink> links = p.links;
    std::stable_sort(links.begin(), links.end(),
                     [](const SchemaLink& a, const SchemaLink& b) { return a.field < b.field; });
    for (const SchemaLink& l : links) {
      out += "link " + std::to_string(l.field) + " panel " + std::to_string(l.panel);
      if (l.index != 0) out += " index " + std::to_string(l.index);
      if (l.start != 0) out += " start " + std::to_string(l.start);
      if (!l.keys.empty()) out += " keys" + numbers(l.keys);
      if (l.style != 0) out += " style " + std::to_string(l.style);
      if (l.list_window) out += " window" + numbers(l.window);
      if (!l.columns.empty()) out += " columns" + numbers(l.columns);
      out += "\n";
    }
    for (const SchemaRecord& r : p.records) {
      out += "record";
      for (const auto& [field, value] : r.values) out += " " + std::to_string(field) + " " + quoted(value);
      out += "\n";
    }
  }
  for (const SchemaReport& r : schema.reports) {
    const ReportDefinition& d = r.definition;
    out += "\nreport " + std::to_string(d.panel()) + " " + quoted(r.name);
    if (d.kind() != 0) out += " kind " + std::to_string(d.kind());
    const uint8_t k = d.kind_flags();
    if (k & ReportDefinition::kBlankAfterRecord) out += " blank-after";
    if (k & ReportDefinition::kRawFile) out += " raw";
    if (k & ReportDefinition::kListFields) out += " fields list";
    if (k & ReportDefinition::kStoredFieldsOnly) out += " fields stored";
    if (d.order_index() != 0) out += " order " + std::to_string(d.order_index());
    const uint8_t f = d.destination_flags();
    // The screen alone is what a report without a destination gets.
    if ((f & ReportDefinition::kScreen) && (f & ReportDefinition::kDestinationMask) != ReportDefinition::kScreen) {
      out += " screen";
    }
    if (f & ReportDefinition::kPrinter) {
      // The parser demands a port from 1 to 8 after "printer", so a stored port of 0 is written as
      // 1 to keep the line readable by it.
      out += " printer " + std::to_string(std::max(1, d.printer_port()));
    } else if (d.printer_port() != 0) {
      out += " port " + std::to_string(d.printer_port());
    }
    if (f & ReportDefinition::kDiskFile) out += " file " + quoted(r.file_name);
    if (f & ReportDefinition::kOverwrite) out += " overwrite";
    if (f & ReportDefinition::kUseSelection) out += " selection";
    if (f & ReportDefinition::kOutsideSelection) out += " outside";
    if (f & ReportDefinition::kOptionFive) out += " option5";
    if (d.top_margin() != 0) out += " top " + std::to_string(d.top_margin());
    if (d.left_margin() != 0) out += " left " + std::to_string(d.left_margin());
    if (d.page_gap() != 0) out += " gap " + std::to_string(d.page_gap());
    if (d.page_length() != 0) out += " length " + std::to_string(d.page_length());
    // The statement takes both separators, so both are written as soon as one differs from 0.
    // Quoting lets a space or # pass as a single word.
    if (d.separator(1) != 0 || d.separator(2) != 0) {
      out += " separators " + quoted(std::string(1, static_cast<char>(d.separator(1)))) + " " +
             quoted(std::string(1, static_cast<char>(d.separator(2))));
    }
    out += "\n";
    // The where and body lines must follow their report line before the next report begins, as the
    // parser attaches them to the newest one.
    for (const SchemaReport::Condition& c : r.selection)
      out += "where " + std::to_string(c.field) + " " + quoted(c.text) + "\n";
    if (!r.body.empty()) {
      out += "body\n";
      for (const std::string& l : r.body) out += l + "\n";
      out += "end\n";
    }
  }
  // Indexed by the entry type, which must lie in 0..8. Position 0 is a filler, as types start at
  // 1, and panel-typed stands at 6, apart from panel at 1.
  static const char* const kEntryKinds[] = {"",         "panel",  "report",      "standard",
                                            "reports",  "submenu", "panel-typed", "program",
                                            "maintenance"};
  for (const SchemaMenu& m : schema.menus) {
    out += "\nmenu " + std::to_string(m.number) + "\n";
    if (!m.text.empty()) {
      out += "text\n";
      for (const std::string& l : m.text) out += l + "\n";
      out += "end\n";
    }
    if (m.row != 0 || m.col != 0) out += "at " + std::to_string(m.row) + " " + std::to_string(m.col) + "\n";
    for (const SchemaMenuEntry& e : m.entries) {
      out += "entry " + std::to_string(e.number) + " " + kEntryKinds[e.type];
      // The value that belongs to the kind comes directly after it, before any option, because
      // menu_entry reads it before its option loop. Types 3, 4 and 8 have none.
      if (e.type == 1 || e.type == 6) out += " " + std::to_string(e.panel);
      if (e.type == 2 || e.type == 5) out += " " + std::to_string(e.target);
      if (e.type == 7) out += " " + quoted(e.command);
      if (e.index != 0) out += " index " + std::to_string(e.index);
      if (e.mode != 0) out += " mode " + std::to_string(e.mode);
      if (!e.key.empty()) out += " key " + quoted(e.key);
      if (e.field != 0) out += " key-field " + std::to_string(e.field);
      if (!e.password.empty()) out += " password " + quoted(e.password);
      out += "\n";
    }
    // Written even for a menu without entries, since the parser reads a menu up to this line.
    out += "end\n";
  }
  return out;
}

}  // namespace zq
