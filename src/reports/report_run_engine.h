// The state of one report run, shared by the files that carry it out:
// report_run.cpp (the record loop, groups, totals, deletions),
// report_checks.cpp (the body checked before the run),
// report_sections.cpp (a section's text and codes), report_field_codes.cpp
// (field codes written), report_links.cpp (lookups and linked reports)
// and bodiless_report.cpp (reports without a body). Only those files
// include it.

#ifndef ZQ_REPORTS_REPORT_RUN_ENGINE_H_
#define ZQ_REPORTS_REPORT_RUN_ENGINE_H_

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "calc/calc_services.h"
#include "reports/body_scan.h"
#include "reports/paging_escaped_sink.h"
#include "reports/report_paging.h"
#include "reports/report_run.h"
#include "reports/report_totals.h"
#include "storage/content_stream.h"
#include "values/picture.h"

namespace zq {

// Ends a run that cannot go on; what was written stays written.
struct ReportRunFailure {
  std::string message;
};

// The record the field codes read: a record of the report's panel, of a
// linked report's panel, or one a lookup found.
struct ReportRecord {
  const PanelDefinition* panel = nullptr;
  std::vector<uint8_t> bytes;
  uint32_t number = 0;
};

// A field code ready to write: its data decoded, its picture parsed for
// the panel whose record it reads (the field's own picture when the code
// has none).
struct PreparedField {
  FieldCode code;
  std::string picture;  // without the output letter
  char letter = 0;
  bool month_name = false;
  int total_set = -1;  // the totals set of its level that holds it
  // A record count (system value 4): the set it writes the count of, or
  // -1 for the number of the record being written.
  int count_set = -1;
  int panel = -1;  // what `entry` and `format` were made for
  std::optional<FieldEntry> entry;
  std::optional<Picture> format;
};

// A long text's lines still to write below the line it started on.
struct PendingLines {
  int column = 0;
  std::vector<std::string> lines;
};

class ReportRunEngine final : public PageSections, public CalcReportVariables {
 public:
  static constexpr int kMaxPendingLongTexts = 15;
  static constexpr size_t kIncludeChunk = 1024;
  // Records read at once in data-file order on a walk of the order index.
  // In key order the records of a batch lie all over the file, so each
  // batch passes over most of it: the fewer the batches, the fewer the
  // passes. The block cache's loan bounds the memory it takes.
  static constexpr size_t kScanBatch = 65536;

  ReportRunEngine(const ReportRunParts& parts, const LoadedReport& report,
                  ReportSink& sink, const ReportRecordFilter& filter);
  ReportRunResult run();

  // PageSections.
  void page_header() override;
  void page_footer() override;
  bool has_page_footer() const override;
  // CalcReportVariables.
  bool report_variable(int n, CalcValue& out) override;

 private:
  // What one level (the report, or a linked report) keeps while it runs.
  struct LevelState {
    const BodyLevel* level = nullptr;
    const PanelDefinition* panel = nullptr;
    std::array<std::map<size_t, TotalAccumulator>, 3> totals;
    std::array<uint32_t, 3> counts{};
    std::optional<ReportRecord> previous;  // the last record written
    std::vector<std::vector<std::string>> column_block;
    // The record being written is not in the totals yet.
    bool totals_pending = false;
  };
  // The outcome of a record's conditions.
  struct Verdict {
    bool write = true;
    bool end_run = false;  // ending condition: the record is dropped too
    bool stop_after = false;
  };

  // report_run.cpp
  void check_body();
  void check_level(const BodyLevel& level, const PanelDefinition& panel);
  void mark_totals(const BodyLevel& level);
  void check_field_path(std::span<const uint8_t> path, const PanelDefinition& panel);
  void compile_calculations();
  void run_level(LevelState& state, const std::vector<ReportRecord>* records);
  void visit_records(const std::function<bool(ReportRecord&)>& take);
  bool record_written();
  bool take_record(LevelState& state, ReportRecord& record);
  bool group_changed(const LevelState& state, const ReportRecord& record) const;
  void add_to_totals(LevelState& state);
  void flush_columns(LevelState& state);
  void store_assignments();
  void delete_marked();
  [[noreturn]] void fail(std::string message) const {
    throw ReportRunFailure{std::move(message)};
  }

  // report_sections.cpp
  void write_section(LevelState& state, int code);
  void write_items(LevelState& state, size_t from);
  // An item of the body with the position of its first byte.
  struct PlacedItem {
    size_t at;
    ContentItem item;
  };
  const std::vector<PlacedItem>& section_items(size_t from);
  void write_code(LevelState& state, size_t at, std::span<const uint8_t> data,
                  size_t& resume);
  Verdict conditions(LevelState& state);
  void line_end();
  // Escaped text (letters Q and W) at the paging's column.
  PagingEscapedSink escaped_sink() {
    return PagingEscapedSink(*paging_, [this] { line_end(); }, p_.output_table,
                             p_.translate_output);
  }
  void write_field(LevelState& state, size_t at, std::span<const uint8_t> data);
  void write_long_text(const std::vector<uint8_t>& stream, char letter, int width);
  void write_text(std::string text, char letter);
  PreparedField& prepared(size_t at, const ReportRecord* record);
  PreparedField& field_code(size_t at) {
    return fields_[static_cast<size_t>(field_at_[at])];
  }
  bool field_value(std::span<const uint8_t> path, const FieldEntry* field,
                   CalcValue& out);
  PackedDecimal number_at(size_t at);
  CalcValue system_value(const LevelState& state, const PreparedField& f);
  void evaluate(size_t at, int variable);
  void ask(int variable, std::span<const uint8_t> prompt);
  void assign(const LevelState& state, int variable, int field);
  void look_up(int variable, int link_field);
  void include(int variable);
  size_t run_linked(LevelState& parent, size_t at);
  std::vector<ReportRecord> linked_records(const PanelDefinition& panel,
                                           const LinkDefinition& link);
  const PanelDefinition* linked_panel(int number);
  void change_destinations(int n);
  int lines_to_section_end(size_t from) const;

  // bodiless_report.cpp
  void run_bodiless();
  std::vector<FieldEntry> bodiless_fields() const;
  void write_bodiless_record(const std::vector<FieldEntry>& fields,
                             const ReportRecord& record);

  const ReportRunParts& p_;
  const LoadedReport& report_;
  ReportSink& sink_;
  const ReportRecordFilter& filter_;
  int kind_;
  BodyScan scan_;
  PanelDefinition panel_;
  std::optional<ReportPaging> paging_;
  LevelState top_;
  LevelState* current_level_ = nullptr;  // the level the page sections belong to
  ReportRecord* record_ = nullptr;       // what the field codes read now
  std::optional<ReportRecord> looked_up_;
  // The definitions of panels reached by links, by number: the records
  // of linked reports and lookups point to them.
  std::map<int, PanelDefinition> linked_panels_;
  std::map<int, CalcValue> variables_;
  std::map<size_t, std::vector<uint8_t>> calculations_;  // by code position
  // The field codes, found by the position of their code in the body.
  std::vector<PreparedField> fields_;
  std::vector<int32_t> field_at_;  // by body position: index in fields_, -1
  // The items from a position to the end of its section, decoded the
  // first time the run writes from there: every record writes the same
  // sections again.
  std::map<size_t, std::vector<PlacedItem>> section_items_;
  std::vector<PendingLines> pending_;
  bool bold_ = false;
  bool underline_ = false;
  int saved_destinations_ = 0;
  // Changes of the record being written (code 18), stored after it.
  bool record_changed_ = false;
  bool delete_record_ = false;
  OpenPanel* open_ = nullptr;
  std::vector<uint32_t> to_delete_;
  uint32_t deleted_ = 0;
  uint32_t written_ = 0;
  bool stop_ = false;
  bool ended_ = false;
};

}  // namespace zq

#endif  // ZQ_REPORTS_REPORT_RUN_ENGINE_H_
