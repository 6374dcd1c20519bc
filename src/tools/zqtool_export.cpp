// zqtool export DB.STR PANEL --format csv|json|sqlite|transactions
//     [-o FILE]: a panel's records (PANEL "all": every panel's) for other
// programs. CSV and JSON give each stored field as a typed value and as
// its picture shows it (record_table.h); SQLite gets one table a panel,
// "panel_N" with the same columns and an index for each of the panel's
// indexes, written in one transaction; "transactions" writes record-
// created transactions that `zqtool apply` and the batch run read.
// Without -o the text forms go to the standard output; SQLite needs -o.

#include <sqlite3.h>

#include <charconv>
#include <fstream>
#include <memory>
#include <sstream>

#include "exchange/posted_totals.h"
#include "exchange/record_table.h"
#include "exchange/transaction_writer.h"
#include "records/field_value.h"
#include "records/panel_store.h"
#include "records/record_file.h"
#include "storage/storage.h"
#include "tools/database_files.h"
#include "tools/tool_commands.h"

namespace zq {

namespace {

// Writes the records of one panel or of all panels as CSV, JSON, an SQLite database or
// transactions. The request is parsed first, then the database is opened and the chosen panel
// definitions are collected, and only then is an output touched. SQLite has its own path through
// export_sqlite, while the other formats share one output stream. All of them draw their records
// from for_each_record, which hands each record to a callback by number, and a panel that cannot
// be read ends in status 1.
struct ExportRequest {
  std::string database;
  std::vector<int> panels;  // empty: all
  bool all = false;
  std::string format;
  std::string output;
};

bool parse_request(std::span<const std::string> args, ExportRequest& r) {
  std::vector<std::string> plain;
  for (size_t i = 0; i < args.size(); ++i) {
    // An option that comes last, without its value, falls through to the plain arguments. The
    // request is then refused: "DB.STR 1 --format" has three plain arguments instead of two, and
    // "DB.STR --format" has no panel number.
    if (args[i] == "--format" && i + 1 < args.size()) {
      r.format = args[++i];
    } else if (args[i] == "-o" && i + 1 < args.size()) {
      r.output = args[++i];
    } else {
      plain.push_back(args[i]);
    }
  }
  if (plain.size() != 2) return false;
  r.database = plain[0];
  if (plain[1] == "all") {
    r.all = true;
  } else {
    int n = 0;
    const std::string& p = plain[1];
    if (std::from_chars(p.data(), p.data() + p.size(), n).ec != std::errc() || n < 1)
      return false;
    r.panels.push_back(n);
  }
  return r.format == "csv" || r.format == "json" || r.format == "sqlite" ||
         r.format == "transactions";
}

// Calls `each(number, record)` for every record of the panel.
template <typename Each>
bool for_each_record(ToolContext& context, Storage& storage, PanelStore& panels,
                     const PanelDefinition& panel, Each each) {
  // A false result means that the data file could not be used; the message is already written and
  // the callback was not called.
  const std::optional<std::string> path = panels.data_file_path_inside(panel);
  if (!path) {
    context.err << "zqtool: the data file " << panels.data_file_name(panel)
                << " lies outside the database's directory\n";
    return false;
  }
  RecordFile data(storage, panel, *path, kModeSharedRead);
  if (!data.is_open()) {
    context.err << "zqtool: cannot open the data file " << *path << "\n";
    return false;
  }
  // Record numbers start at 1, and the callback has no way to stop the loop; one that fails must
  // ignore the remaining calls itself.
  for (uint32_t n = 1; n <= data.count(); ++n) each(n, data.read(n));
  return true;
}

// Owns the SQLite connection and closes it on destruction. A null handle means that opening
// failed, so is_open must be checked before exec or get is used.
class SqliteDatabase {
 public:
  explicit SqliteDatabase(const std::string& path) {
    // SQLite usually hands back a handle even when opening fails, and it has to be closed too.
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) close();
  }
  ~SqliteDatabase() { close(); }
  bool is_open() const { return db_ != nullptr; }
  bool exec(const std::string& sql) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  sqlite3* get() { return db_; }
  std::string error() const { return db_ ? sqlite3_errmsg(db_) : "cannot open"; }

 private:
  void close() {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
  }
  sqlite3* db_ = nullptr;
};

// With NUMERIC, SQLite turns a value bound as text into a number where it can, so "2.50" is stored
// as 2.5; the _shown column is TEXT and keeps the characters as they are.
std::string sql_type(ValueForm form) {
  return form == ValueForm::kNumber ? "NUMERIC" : "TEXT";
}

// Everything happens in one transaction. A return before COMMIT leaves it open, and closing the
// connection then rolls it back, so no half-filled tables remain.
bool export_sqlite(ToolContext& context, Storage& storage, PanelStore& panels,
                   const std::vector<PanelDefinition>& chosen,
                   const NationalSettings& national, SqliteDatabase& db) {
  if (!db.exec("BEGIN")) return false;
  for (const PanelDefinition& panel : chosen) {
    const std::string table = "panel_" + std::to_string(panel.number());
    const std::vector<TableColumn> columns = table_columns(panel, national);
    // Both statements grow together: a column named f1 adds "f1 NUMERIC, f1_shown TEXT" to the
    // table and two parameters to the insert. With the record number, n columns make 1 + 2n
    // parameters.
    std::string create = "CREATE TABLE " + table + " (record INTEGER PRIMARY KEY";
    std::string insert = "INSERT INTO " + table + " VALUES (?";
    for (const TableColumn& c : columns) {
      create += ", " + c.name + " " + sql_type(c.form) + ", " + c.name + "_shown TEXT";
      insert += ", ?, ?";
    }
    if (!db.exec(create + ")")) return false;
    for (const PanelIndex& index : panel.indexes()) {
      std::string keys;
      for (const uint8_t f : index.key_fields) {
        const std::optional<FieldEntry> e = panel.field(f);
        // A field that isn't stored has no table column to index. It is left out of the key, and
        // an index with no key left is not created.
        if (!e || !e->is_stored()) continue;
        // The name built here must equal the one table_columns gives the field, or CREATE INDEX
        // fails.
        keys += (keys.empty() ? "" : ", ") + std::string("f") + std::to_string(f);
      }
      if (keys.empty()) continue;
      if (!db.exec("CREATE INDEX " + table + "_index_" + std::to_string(index.number) +
                   " ON " + table + " (" + keys + ")")) {
        return false;
      }
    }
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), (insert + ")").c_str(), -1, &raw, nullptr) !=
        SQLITE_OK) {
      return false;
    }
    // Finalizes the statement on every way out, before the caller's connection closes;
    // sqlite3_close refuses to close while a statement is still alive.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw,
                                                                    sqlite3_finalize);
    bool good = true;
    const bool read = for_each_record(
        context, storage, panels, panel,
        [&](uint32_t n, const std::vector<uint8_t>& record) {
          if (!good) return;
          sqlite3_bind_int64(raw, 1, n);
          // Parameter 1 is the record number, so the first column takes 2 and 3, the second 4 and
          // 5.
          int at = 2;
          for (const TableColumn& c : columns) {
            const TableCell cell = table_cell(storage, panel, c, record, national);
            if (cell.empty) {
              sqlite3_bind_null(raw, at);
            } else {
              // The cell is gone before the statement runs, so SQLite has to make its own copy of
              // the text.
              sqlite3_bind_text(raw, at, cell.value.c_str(), -1, SQLITE_TRANSIENT);
            }
            sqlite3_bind_text(raw, at + 1, cell.shown.c_str(), -1, SQLITE_TRANSIENT);
            at += 2;
          }
          good = sqlite3_step(raw) == SQLITE_DONE;
          // The statement must be reset before new values can be bound for the next record.
          sqlite3_reset(raw);
        });
    if (!read || !good) return false;
  }
  return db.exec("COMMIT");
}

}  // namespace

int zqtool_export(ToolContext& context, std::span<const std::string> args) {
  ExportRequest request;
  if (!parse_request(args, request) ||
      (request.format == "sqlite" && request.output.empty())) {
    context.err
        << "usage: zqtool export DB.STR PANEL|all --format csv|json|sqlite|transactions"
           " [-o FILE]\n";
    return 2;
  }
  QuietNotices notices(context.env);
  Storage storage(context.env, notices);
  std::vector<std::string> missing;
  if (!open_database_for_reading(storage, request.database, missing)) {
    context.err << "zqtool: cannot open " << request.database << "\n";
    return 1;
  }
  PanelStore panels(storage);
  const DatabaseTables tables = database_tables(storage.structure_store());
  const NationalSettings national = database_national(tables);
  std::vector<PanelDefinition> chosen;
  // The panels are looked up before the output is opened, so an unknown panel number leaves an
  // existing output file as it was.
  for (const int n : request.all ? panels.numbers() : request.panels) {
    std::optional<PanelDefinition> d = panels.definition(n);
    if (!d) {
      context.err << "zqtool: " << request.database << " has no panel " << n << "\n";
      return 1;
    }
    chosen.push_back(std::move(*d));
  }

  // An existing output file is removed first, since CREATE TABLE would fail on tables left from an
  // earlier export. The result is ignored because there may be no such file.
  if (request.format == "sqlite") {
    (void)context.env.remove_file(request.output);
    SqliteDatabase db(request.output);
    if (!db.is_open() ||
        !export_sqlite(context, storage, panels, chosen, national, db)) {
      context.err << "zqtool: cannot write " << request.output << ": " << db.error()
                  << "\n";
      return 1;
    }
    return 0;
  }

  std::ofstream file;
  if (!request.output.empty()) {
    file.open(request.output, std::ios::binary | std::ios::trunc);
    if (!file) {
      context.err << "zqtool: cannot write " << request.output << "\n";
      return 1;
    }
  }
  std::ostream& out = request.output.empty() ? context.out : file;
  bool read = true;
  if (request.format == "transactions") {
    TransactionWriter writer(storage, national);
    // Taken once, so that all transactions of this export carry the same time.
    const LocalTime now = context.env.local_time();
    // Applied, the exported records post into the totals again: a total
    // goes out less what the exported records post into it.
    std::vector<PanelDefinition> all;
    for (const int n : panels.numbers()) all.push_back(panels.existing(n));
    const PostedSums sums = posted_sums(context.env, storage, panels, chosen, all,
                                        national, tables.collating, tables.upper_case);
    for (const PanelDefinition& panel : chosen) {
      read = read &&
             for_each_record(context, storage, panels, panel,
                             [&](uint32_t n, std::vector<uint8_t> record) {
                               // The callback takes its own copy of the record, because the
                               // postings are subtracted in place before the transaction is built.
                               take_out_postings(panel, n, sums, record);
                               // The first argument of export_header_data is true for record 1 of
                               // each panel, not just for the first record of the export.
                               out << writer.created(
                                   panel, record, export_header_data(n == 1, now, n));
                             });
    }
  } else {
    TableWriter writer(out, request.format == "csv" ? TableWriter::Format::kCsv
                                                    : TableWriter::Format::kJson);
    for (const PanelDefinition& panel : chosen) {
      const std::vector<TableColumn> columns = table_columns(panel, national);
      writer.columns(panel.number(), columns);
      // Once a panel cannot be read, the records of later panels are skipped, but the writer is
      // still finished and the command returns 1.
      read = read &&
             for_each_record(
                 context, storage, panels, panel,
                 [&](uint32_t n, const std::vector<uint8_t>& record) {
                   std::vector<TableCell> cells;
                   for (const TableColumn& c : columns)
                     cells.push_back(table_cell(storage, panel, c, record, national));
                   writer.record(n, cells);
                 });
    }
    writer.finish();
  }
  // Buffered output may fail only when it is written out, so the stream is flushed before its
  // state is tested.
  out.flush();
  if (!out) {
    context.err << "zqtool: cannot write " << request.output << "\n";
    return 1;
  }
  return read ? 0 : 1;
}

}  // namespace zq
