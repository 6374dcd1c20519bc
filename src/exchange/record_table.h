// A panel's records as a table for export to other programs: one column
// per stored field, each cell both as the field's picture shows it and as
// a plain typed value (numbers as decimal numbers with "." for the point,
// dates as ISO dates, times as hh:mm:ss, texts without trailing blanks,
// long texts as text with line feeds). Texts are UTF-8.

#ifndef ZQ_EXCHANGE_RECORD_TABLE_H_
#define ZQ_EXCHANGE_RECORD_TABLE_H_

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "exchange/transaction_values.h"
#include "records/panel_definition.h"
#include "storage/storage.h"
#include "values/national_settings.h"

namespace zq {

struct TableColumn {
  FieldEntry field;
  ValueForm form = ValueForm::kText;
  std::string name;  // "f" and the field number
};

struct TableCell {
  bool empty = false;  // a date or time that is none
  std::string value;   // the typed value as text
  std::string shown;   // through the picture
};

std::vector<TableColumn> table_columns(const PanelDefinition& panel,
                                       const NationalSettings& national);

TableCell table_cell(Storage& storage, const PanelDefinition& panel,
                     const TableColumn& column, std::span<const uint8_t> record,
                     const NationalSettings& national);

// Writers of the two text forms, a record at a time.
//
//   CSV   a header line "record", then "f1", "f1_shown", ... for every
//         column; one line per record; RFC 4180 quoting, CR LF
//   JSON  an array of objects: {"panel": p, "record": n, "f1": value,
//         "f1_shown": "...", ...}, numbers as JSON numbers
class TableWriter {
 public:
  enum class Format { kCsv, kJson };
  TableWriter(std::ostream& out, Format format) : out_(out), format_(format) {}
  // Starts the records of a panel.
  void columns(int panel, const std::vector<TableColumn>& columns);
  void record(uint32_t number, const std::vector<TableCell>& cells);
  // Ends the output (the JSON array).
  void finish();

 private:
  std::ostream& out_;
  Format format_;
  int panel_ = 0;
  std::vector<TableColumn> columns_;
  bool opened_ = false;
  bool any_record_ = false;
};

}  // namespace zq

#endif  // ZQ_EXCHANGE_RECORD_TABLE_H_
