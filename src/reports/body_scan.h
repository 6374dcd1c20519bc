// The body scan: a report body read once before the run, so that the run
// knows where each section starts and what the codes ask of it.
//
// A body is a content stream whose codes (254, L, data) carry a code type
// in data byte 0. The layouts of the code data the run reads:
//
//   type  data bytes after the type
//   2     width, total kind (0 none, 1 sum, 2 average, 3 minimum,
//         4 maximum, 5 standard deviation), path length m, the path (m
//         bytes), the picture (a counted text). Path 1,F: field F of the
//         current panel; 0,N: report variable N; 0,0: the page number;
//         0,0,S: the record count of set S (1 group, 2 page, 3 report);
//         longer paths: a field reached through link fields. With no
//         path (m = 0) the total kind byte names a system value instead:
//         1 today's date, 2 the time, 3 the page number, 4 the record
//         count of the section's set (in the record section: the number
//         of the record being written)
//   3..9  none (section markers)
//   10    none (closes the linked report of the matching 63)
//   11 12 none (page break, keep together)
//   14    the number of columns
//   15    the break field
//   16 17 run flags (none read)
//   18    variable N, field F: N's value stored into F, the record stored
//   19    variable N (record condition)
//   20    variable N, 2 bytes (the code's place in a scratch store: not
//         read), the calculation source as a content stream
//   21    variable N, the prompt text
//   23    none (delete the record once written)
//   25    the page number, 16 bits
//   26    variable N, link field F: N's value looks up a record of F's
//         panel, current for the field codes that follow
//   27 30 variable N (ending, stop condition)
//   29    n 0..3: which destinations get the output that follows
//   32    variable N (its text names the file to include)
//   63    link field F: the records F's link reaches, laid out by the
//         sections up to the matching 10
//   64    the column, 16 bits
//   66    attribute code: bits (1 bold, 2 underline), 2 bytes, on/off in
//         bit 0 of the fourth
//   67    bytes for the printer and the file
//   13 22 24 28 31 65   read and passed over (no output)
//
// Any other type is error 197.

#ifndef ZQ_REPORTS_BODY_SCAN_H_
#define ZQ_REPORTS_BODY_SCAN_H_

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zq {

enum ReportCode : uint8_t {
  kCodeField = 2,
  kCodeReportHeader = 3,
  kCodePageHeader = 4,
  kCodeGroupHeader = 5,
  kCodeRecord = 6,
  kCodeGroupFooter = 7,
  kCodePageFooter = 8,
  kCodeReportFooter = 9,
  kCodeLinkedEnd = 10,
  kCodePageBreak = 11,
  kCodeKeepTogether = 12,
  kCodeColumns = 14,
  kCodeBreakField = 15,
  kCodeAssign = 18,
  kCodeCondition = 19,
  kCodeCalculation = 20,
  kCodeInput = 21,
  kCodeDelete = 23,
  kCodeSetPage = 25,
  kCodeLookup = 26,
  kCodeEnding = 27,
  kCodeDestinations = 29,
  kCodeStop = 30,
  kCodeInclude = 32,
  kCodeLinkedReport = 63,
  kCodeTab = 64,
  kCodeAttribute = 66,
  kCodeRawBytes = 67,
};

enum class SystemValue : uint8_t {
  kNone = 0,
  kDate = 1,
  kTime = 2,
  kPageNumber = 3,
  kRecordCount = 4,
};

// A field code as read from its data.
struct FieldCode {
  int width = 0;
  int total = 0;              // 0 none, 1..5
  std::vector<uint8_t> path;  // empty for a system value
  SystemValue system_value = SystemValue::kNone;
  std::string picture;
};

// Decodes the data of a type 2 code; nothing when it does not hold the
// fields above.
std::optional<FieldCode> decode_field_code(std::span<const uint8_t> data);

// One level of a body: the report itself, or a linked report (63 .. 10).
struct BodyLevel {
  static constexpr int kSections = 7;  // code types 3..9
  // Where each section's items start in the body (the byte after its
  // marker); nothing for a section the body lacks.
  std::array<std::optional<size_t>, kSections> starts;
  int break_field = 0;
  int columns = 1;
  int page_footer_lines = 0;
  // The link field of a linked report (code 63's data byte 1).
  int link_field = 0;
  // Where the level ends: after its code 10 (linked reports).
  size_t end = 0;
  // Total field codes (by the position of their code) of each set.
  std::array<std::vector<size_t>, 3> totals;
  // The linked reports, by the position of their code 63.
  std::map<size_t, std::unique_ptr<BodyLevel>> linked;
  // What the record section asks before anything is written.
  bool record_has_conditions = false;
  // The field paths the level's codes name (fields of the level's
  // panel); those after a lookup (code 26) in their section name fields
  // of the panel looked up and are not among them.
  std::vector<std::vector<uint8_t>> field_paths;

  std::optional<size_t> start(int code) const {
    return starts[code - kCodeReportHeader];
  }
};

struct BodyScan {
  BodyLevel top;
  // The variables the body reads and sets, to check before a run.
  std::vector<int> variables_read;     // codes 18, 19, 26, 27, 30, 32, fields 0,N
  std::vector<int> variables_defined;  // codes 20 and 21
  bool changes_records = false;        // codes 18 and 23
  // The record counts (system value 4) by the position of their code:
  // the set the section they stand in counts (0 group, 1 page, 2
  // report), or -1 in a record section.
  std::map<size_t, int> record_counts;
  // Set when the body cannot be run (error 197: an unknown code type, or
  // a code whose data does not hold what its type needs), with the place.
  int error = 0;
  std::string message;
};

inline constexpr int kUnknownCodeError = 197;

// Scans `body` (a content stream with its end byte).
BodyScan scan_report_body(std::span<const uint8_t> body);

// True when the code `data` ends the section being written: the next
// section marker or the end of a linked report.
inline bool ends_section(std::span<const uint8_t> data) {
  return !data.empty() && data[0] >= kCodeReportHeader && data[0] <= kCodeLinkedEnd;
}

}  // namespace zq

#endif  // ZQ_REPORTS_BODY_SCAN_H_
