// The reports of a database: the array of root 7 of the structure file,
// element j the definition object of report j. A report's name and output
// file name are counted texts of their own, its body a content stream;
// the definition points to them. Deleting a report moves the later ones
// down a place, so report numbers are always 1..count.
//
// Byte 100 of the structure file (the first data byte of the root table)
// counts the reports open for editing at all stations; it stays within
// 0..255.

#ifndef ZQ_REPORTS_REPORT_STORE_H_
#define ZQ_REPORTS_REPORT_STORE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reports/report_definition.h"
#include "storage/object_store.h"

namespace zq {

// A report with the items it refers to, as the options editor and the
// report run work on it.
struct LoadedReport {
  ReportDefinition definition;
  std::string name;
  std::vector<uint8_t> body;  // a content stream; empty: no body
  std::string file_name;
  // The saved record selection in its stored form; empty: none.
  std::vector<uint8_t> selection;
  bool changed = false;
};

class ReportStore {
 public:
  static constexpr int kReportListRoot = 7;
  static constexpr int kEmptyListBytes = 57;  // 19 empty elements
  static constexpr uint32_t kUseCountAt = 100;
  static constexpr int kDamagedReportError = 187;

  explicit ReportStore(ObjectStore& structure) : structure_(structure) {}

  // Reports 1..count() exist.
  int count();
  // The number of the report whose definition object is `definition`;
  // 0 when no report has it.
  int number_of(uint32_t definition);
  // The report's panel (0: none) and name, for the list.
  int panel_of(int number);
  std::string name_of(int number);
  // Reads report n with its items. A definition too damaged to use is
  // error 187, with a notice naming the report.
  LoadedReport load(int number);
  // A new report for `panel` ("New Report", kind 0, the screen), stored
  // after the others; returns its number.
  int create(int panel);
  // Writes the report and its items back as report n (n = count() + 1
  // adds it). Items that changed are stored anew and the old ones freed.
  void save(int number, LoadedReport& report);
  // Frees the report's objects and moves the later reports down. Report 1
  // is never deleted: returns false for it.
  bool remove(int number);

  // The shared count of reports open for editing.
  int use_count();
  void set_use_count(int n);

 private:
  uint32_t element(int number);
  std::string counted_text(uint32_t pointer);
  uint32_t store_counted(std::string_view text);
  void free_items(const ReportDefinition& d);

  ObjectStore& structure_;
};

}  // namespace zq

#endif  // ZQ_REPORTS_REPORT_STORE_H_
