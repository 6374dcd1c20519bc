// A database schema in text form: the panels of a database with their
// screen text, fields, indexes and links. `zqtool create` builds a
// database from one and `zqtool describe` writes one back; the format is
// described in docs/schema.md.

#ifndef ZQ_TOOLS_SCHEMA_H_
#define ZQ_TOOLS_SCHEMA_H_

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reports/report_definition.h"

namespace zq {

// One posting target of a field: its value is added to (subtracted from)
// the target field of the record that the link field leads to.
struct SchemaPosting {
  bool subtract = false;
  int link_field = 0;
  int target_field = 0;
  bool operator==(const SchemaPosting&) const = default;
};

struct SchemaField {
  int line = 0;  // where the schema defines it
  int number = 0;
  std::string picture;  // empty for link markers
  bool derived = false;
  bool marker = false;  // a link marker
  bool required = false;
  bool protected_field = false;
  bool hidden = false;
  bool auto_advance = false;
  bool right_aligned = false;
  std::optional<int64_t> auto_number;  // the counter's next value
  bool reserve_number = false;
  int timing = 0;             // calculation timing 0..3
  int validation_timing = 0;  // 0, 4 (on entry and commit), 8 (on commit)
  // Calculations as written ({F} for field F): the value of a derived
  // field or the calculated value of a stored one; a constant initial
  // value; the condition of a validation; the bounds of a range.
  std::string calculation;
  std::string initial;
  std::string condition;
  std::optional<std::pair<std::string, std::string>> range;
  std::string description;    // property 12
  // The field's own help text (what F3 shows while it is entered).
  std::string help;
  // Property 13 of a date field; without it the builder's default.
  std::optional<int> year_window;
  // Property 9: the index of the field's list window, then its columns.
  std::vector<int> list_columns;
  std::vector<SchemaPosting> postings;  // property 1
  // Position in the panel window; set from the text marker when the field
  // has one.
  int col = -1;
  int row = -1;
};

struct SchemaIndex {
  int line = 0;
  int number = 0;
  std::vector<int> keys;
  std::vector<int> conditions;
};

struct SchemaLink {
  int line = 0;
  int field = 0;
  int panel = 0;
  int index = 0;
  int start = 0;
  std::vector<int> keys;
  int style = 0;
  bool list_window = false;
  std::vector<int> window;  // flags, column, row, width
  std::vector<int> columns; // property 11: the columns of the linked list
};

// A record a new database starts with: values of stored fields as they
// would be typed.
struct SchemaRecord {
  int line = 0;
  std::vector<std::pair<int, std::string>> values;  // field, value
};

struct SchemaPanel {
  int line = 0;
  int text_line = 0;  // the first line of the screen text
  int number = 0;
  std::string data_file;
  std::string title;
  int col = 1, row = 9, width = 77, height = 14;
  uint8_t flags = 0;
  // The screen text: one string a line, with {N} where field N stands
  // and {b} {/b} {u} {/u} {bu} {/bu} for attributes; {{ is a brace.
  std::vector<std::string> text;
  std::vector<SchemaField> fields;
  std::vector<SchemaIndex> indexes;
  std::vector<SchemaLink> links;
  std::vector<SchemaRecord> records;
};

// A report of the structure file: its definition (the panel, options and
// layout numbers), its name and output file name, and its body as text
// (reports/report_body_text.h); no body when `body` is empty.
struct SchemaReport {
  int line = 0;
  int body_line = 0;
  ReportDefinition definition;
  std::string name;
  std::string file_name;
  std::vector<std::string> body;
  // The saved record selection: a condition per `where` line, as typed
  // on the search form (records/record_selection_text.h).
  struct Condition {
    int line = 0;
    int field = 0;
    std::string text;
  };
  std::vector<Condition> selection;
};
// An entry of a menu: `entry N KIND ...` (docs/schema.md).
struct SchemaMenuEntry {
  int line = 0;
  int number = 0;
  int type = 0;  // the stored entry type, 1..8
  int panel = 0;
  int index = 0;
  int mode = 0;
  std::string key;  // type 1
  int field = 0;    // type 1 without a key: the field whose value is the key
  int target = 0;   // type 2: the report; type 5: the menu
  std::string command;  // type 7
  std::string password;
};

// A menu: number 1 is the first menu, the others are reached from entries.
struct SchemaMenu {
  int line = 0;
  int number = 0;
  std::vector<std::string> text;
  int row = 0;
  int col = 0;
  std::vector<SchemaMenuEntry> entries;
};

struct Schema {
  int login_line = 0;
  // The panel whose records are the users of the log-in; 0 for none.
  int login_panel = 0;
  std::vector<SchemaPanel> panels;
  // Reports 1, 2, ... in this order.
  std::vector<SchemaReport> reports;
  std::vector<SchemaMenu> menus;
};

class SchemaError : public std::runtime_error {
 public:
  // Line 0: a problem of the files rather than of a line.
  SchemaError(int line, const std::string& reason)
      : std::runtime_error("line " + std::to_string(line) + ": " + reason),
        line_(line),
        reason_(reason) {}
  int line() const { return line_; }
  const std::string& reason() const { return reason_; }

 private:
  int line_;
  std::string reason_;
};

// Parses a schema; throws SchemaError with the line and the reason.
Schema parse_schema(std::string_view text);
// Writes a schema in the form parse_schema reads.
std::string print_schema(const Schema& schema);

}  // namespace zq

#endif  // ZQ_TOOLS_SCHEMA_H_
