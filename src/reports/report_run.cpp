/*
 * Carries one report run from its checks to its result, throwing ReportRunFailure for what cannot
 * go on and turning it into a failed result in run(). A level's records come either from the index
 * walk or from a given list, and both feed take_record, which writes the sections and keeps a copy
 * of the last record written for group breaks and footers. record_ points at the record the field
 * codes read, so it is switched before a section that must read another one. The paging calls back
 * into the page header and footer in the middle of other sections, which is why totals can be
 * taken early and lookups are put aside.
 */
#include "reports/report_run.h"

#include <algorithm>
#include <utility>

#include "records/field_value.h"
#include "records/record_keys.h"
#include "reports/field_output.h"
#include "reports/report_run_engine.h"
#include "reports/report_values.h"
#include "storage/content_stream.h"
#include "storage/index_record_scan.h"

namespace zq {
namespace {

// The texts complete the sentences "record N was not stored: " and "record N was not deleted: ".
// The switch has no default, so a value outside the listed ones falls through to "refused".
const char* outcome_text(EntryOutcome o) {
  switch (o) {
    case EntryOutcome::kStored:
      return "stored";
    case EntryOutcome::kDuplicateKey:
      return "its key is in the index already";
    case EntryOutcome::kRequiredFieldEmpty:
      return "a required field is empty";
    case EntryOutcome::kFieldInvalid:
      return "a field fails its validation";
    case EntryOutcome::kNoLinkedRecord:
      return "a required link reaches no record";
    case EntryOutcome::kLockRefused:
      return "the write lock was refused";
    case EntryOutcome::kChangedMeanwhile:
      return "another station changed it meanwhile";
    case EntryOutcome::kRecordGone:
      return "it was deleted meanwhile";
    case EntryOutcome::kDiskFull:
      return "the disk is full";
  }
  return "refused";
}

// Clears the evaluator's report variables however the run ends.
class VariablesInUse {
 public:
  VariablesInUse(CalcEvaluator& evaluator, CalcReportVariables* variables)
      : evaluator_(evaluator) {
    evaluator_.set_report_variables(variables);
  }
  ~VariablesInUse() { evaluator_.set_report_variables(nullptr); }
  // The destructor of a copy would clear the variables while the run still evaluates with them.
  VariablesInUse(const VariablesInUse&) = delete;
  VariablesInUse& operator=(const VariablesInUse&) = delete;

 private:
  CalcEvaluator& evaluator_;
};

}  // namespace

ReportRunResult run_report(const ReportRunParts& parts, const LoadedReport& report,
                           ReportSink& sink, const ReportRecordFilter& filter) {
  // A ReportRunFailure has become a result by the time run() returns, so the sink is told of the
  // end after failed runs too. Another kind of exception passes finished() by.
  ReportRunResult result = ReportRunEngine(parts, report, sink, filter).run();
  sink.finished();
  return result;
}

// The parts, report, sink and filter are kept as references and must outlive the engine.
ReportRunEngine::ReportRunEngine(const ReportRunParts& parts,
                                 const LoadedReport& report, ReportSink& sink,
                                 const ReportRecordFilter& filter)
    : p_(parts),
      report_(report),
      sink_(sink),
      filter_(filter),
      kind_(report.definition.kind()) {}

ReportRunResult ReportRunEngine::run() {
  ReportRunResult result;
  // Declared before the try block, so calculations can reach report_variable() until run() has
  // returned.
  VariablesInUse in_use(p_.evaluator, this);
  try {
    const std::optional<PanelDefinition> panel =
        p_.panels.definition(report_.definition.panel());
    if (!panel)
      fail("the report's panel " + std::to_string(report_.definition.panel()) +
           " does not exist");
    panel_ = *panel;
    // The first byte is looked at only when there is one; a body that starts with the end mark
    // counts as no body.
    const bool bodiless = report_.body.empty() || report_.body[0] == kStreamEnd;
    PageLayout layout{kind_,
                      report_.definition.page_length(),
                      report_.definition.page_gap(),
                      report_.definition.top_margin(),
                      report_.definition.left_margin(),
                      0};
    if (!bodiless) {
      scan_ = scan_report_body(report_.body);
      // Returned directly, since ReportRunFailure carries a message but no error number.
      if (scan_.error != 0) {
        result.end = ReportRunResult::End::kFailed;
        result.error = scan_.error;
        result.message = scan_.message;
        return result;
      }
      check_body();
      compile_calculations();
      // store_assignments and delete_marked use p_.entry without testing it and rely on this
      // refusal, which comes before any output.
      if (scan_.changes_records && p_.entry == nullptr) {
        fail("the report changes records (codes 18, 23) and may not here");
      }
      layout.footer_lines = scan_.top.page_footer_lines;
    }
    // Calling an empty filter would throw std::bad_function_call, which the catch below does not
    // take.
    if ((report_.definition.destination_flags() & ReportDefinition::kUseSelection) &&
        !filter_) {
      fail(
          "the report takes the records of its saved selection, which is not known "
          "here");
    }
    // The paging copies the layout, so footer_lines has to be set by now.
    paging_.emplace(sink_, layout, *this);
    // open_ points to the panel held by this local, so everything that uses it, delete_marked
    // included, has to stay inside the try block.
    OpenPanels::Pushed open(p_.open, panel_);
    open_ = &open.panel();
    // Pointers into the members scan_ and panel_, which must not be replaced while the level runs.
    top_.level = &scan_.top;
    top_.panel = &panel_;
    current_level_ = &top_;
    if (bodiless) {
      run_bodiless();
    } else {
      paging_->start_first_page();
      run_level(top_, nullptr);
    }
    // The last page is finished while the marked records still exist; a failure up to here skips
    // the deletions.
    if (paging_->paged()) paging_->end_page();
    delete_marked();
  } catch (const ReportRunFailure& f) {
    result.end = ReportRunResult::End::kFailed;
    result.message = f.message;
  }
  if (result.end != ReportRunResult::End::kFailed && stop_) {
    result.end = ReportRunResult::End::kStopped;
  }
  // The counts are filled in after a failure as well: when the third of five deletions is refused,
  // deleted is 2.
  result.records = written_;
  result.deleted = deleted_;
  return result;
}

void ReportRunEngine::run_level(LevelState& state,
                                const std::vector<ReportRecord>* records) {
  write_section(state, kCodeReportHeader);
  if (records != nullptr) {
    ReportRecord record;
    for (const ReportRecord& r : *records) {
      // The list is const while take_record needs a record that can be changed, so each is copied
      // first.
      record = r;
      if (!take_record(state, record)) break;
    }
  } else {
    visit_records([&](ReportRecord& r) { return take_record(state, r); });
  }
  // Writes a last row that is not full, ahead of the footers: with three columns and seven records
  // in one group, the seventh is still waiting here.
  flush_columns(state);
  if (state.previous) {
    record_ = &*state.previous;
    FieldCalculations::Reading reading(
        p_.calculations, {*state.panel, state.previous->bytes, state.previous->number});
    // take_record writes a group's footer only when the next group begins, so the last group's is
    // still due.
    if (state.level->break_field != 0) write_section(state, kCodeGroupFooter);
    write_section(state, kCodeReportFooter);
    record_ = nullptr;
  } else {
    // No record was written, hence no group was opened and no group footer is due.
    write_section(state, kCodeReportFooter);
  }
}

// The report's own records that its selection lets through, in the order index
// (the panel's first when it names none or one that is gone), else in
// file order, until `take` answers false.
void ReportRunEngine::visit_records(const std::function<bool(ReportRecord&)>& take) {
  // One record is reused for the whole walk, so whoever takes it must copy what is to last, as
  // state.previous does.
  ReportRecord record;
  record.panel = &panel_;
  RecordFile& file = *open_->file;
  PanelIndexes indexes(p_.storage, p_.panels, p_.collation);
  indexes.use(panel_, file);
  std::optional<PanelIndex> order = panel_.index(report_.definition.order_index());
  if (!order || report_.definition.order_index() == 0) order = panel_.index(0);
  const uint16_t length = static_cast<uint16_t>(panel_.record_length());
  const uint8_t flags = report_.definition.destination_flags();
  const bool use_selection = (flags & ReportDefinition::kUseSelection) != 0;
  const bool outside_selection = (flags & ReportDefinition::kOutsideSelection) != 0;
  auto offer = [&](uint32_t number, std::span<const uint8_t> bytes) {
    // Without the outside flag a record is passed over when the filter answers false, with it when
    // the filter answers true. Returning true only moves the walk on.
    if (use_selection && filter_(bytes) == outside_selection) return true;
    record.number = number;
    record.bytes.assign(bytes.begin(), bytes.end());
    return take(record);
  };
  file.require_open();
  if (order && indexes.select(order->number) && scan_.changes_records) {
    // A report that stores records changes the index it would walk: the
    // order is taken first, and each record read when its turn comes. A
    // record an assignment moves on in the order is then not met again,
    // and deletions wait for the end, so the numbers stay put.
    std::vector<uint32_t> numbers;
    for (IndexResult r = indexes.first(); r.found; r = indexes.next()) {
      // Keeps numbers that file.read can take: with 10 records in the file, entries for 0 and 11
      // are left out.
      if (!r.stale && r.record >= 1 && r.record <= file.count())
        numbers.push_back(r.record);
    }
    for (uint32_t n : numbers) {
      if (!offer(n, file.read(n))) return;
    }
  } else if (order && indexes.select(order->number)) {
    // No larger than the file: the batch's memory is lent by the block
    // cache, which gives up that many buffers for it.
    IndexRecordScan scan(indexes.engine(), p_.storage.cache(),
                         p_.storage.files().at(file.file_number()), 0, length,
                         std::clamp<size_t>(file.count(), 1, kScanBatch));
    for (bool more = scan.first(); more; more = scan.next()) {
      if (!offer(scan.record(), scan.bytes())) return;
    }
  } else {
    // Reached when the panel has no index to walk or it could not be selected. Record numbers
    // start at 1, so the count itself is the last one.
    const uint32_t count = file.count();
    for (uint32_t n = 1; n <= count; ++n) {
      if (!offer(n, file.read(n))) return;
    }
  }
}

// After each record of the report itself: the count shown, and the
// sink asked whether to stop.
bool ReportRunEngine::record_written() {
  // The record after which the sink asks to stop is itself counted.
  ++written_;
  sink_.progress(written_);
  if (sink_.stop_requested()) stop_ = true;
  return !stop_;
}

// Answers false when the level should take no more records. A record that its conditions drop
// returns before state.previous is set, so group breaks compare written records only: with A
// written, B dropped and A next, no new group begins.
bool ReportRunEngine::take_record(LevelState& state, ReportRecord& record) {
  const BodyLevel& level = *state.level;
  // Only the report's own records are stored, marked for deletion and counted as written; those of
  // a linked report are not.
  const bool top = &state == &top_;
  record_ = &record;
  // A record looked up for the one before must not be read for this one.
  looked_up_.reset();
  FieldCalculations::Reading reading(p_.calculations,
                                     {*state.panel, record.bytes, record.number});
  const Verdict verdict = level.record_has_conditions ? conditions(state) : Verdict{};
  if (verdict.end_run) {
    ended_ = true;
    return false;
  }
  if (!verdict.write) return true;
  if (level.break_field != 0 && (!state.previous || group_changed(state, record))) {
    if (state.previous) {
      // Rows still collected belong to the old group and have to stand above its footer.
      flush_columns(state);
      record_ = &*state.previous;
      {
        // The footer's calculations read the old group's last record; the block ends this reading
        // before the new group's header is written.
        FieldCalculations::Reading last(
            p_.calculations,
            {*state.panel, state.previous->bytes, state.previous->number});
        write_section(state, kCodeGroupFooter);
      }
      record_ = &record;
      // Set 0 holds the group's totals, cleared only after the footer has written them.
      for (auto& [at, total] : state.totals[0]) total.reset();
      state.counts[0] = 0;
    }
    write_section(state, kCodeGroupHeader);
  }
  // These flags are set before the record section because codes and page breaks inside it change
  // them.
  record_changed_ = false;
  delete_record_ = false;
  state.totals_pending = true;
  if (level.columns > 1) {
    paging_->begin_capture();
    write_section(state, kCodeRecord);
    state.column_block.push_back(paging_->end_capture());
    if (static_cast<int>(state.column_block.size()) >= level.columns)
      flush_columns(state);
  } else {
    write_section(state, kCodeRecord);
  }
  if (top) {
    // A store that is refused throws, so the record then reaches neither the deletion list nor the
    // written count.
    if (record_changed_) store_assignments();
    if (delete_record_) to_delete_.push_back(record.number);
  }
  // Already false when a page footer inside the section counted the record, which keeps it from
  // being counted twice.
  if (state.totals_pending) add_to_totals(state);
  // Copied after the assignments, so the next group comparison and the footers see the changed
  // values.
  state.previous = record;
  if (kind_ == 1 &&
      (report_.definition.kind_flags() & ReportDefinition::kBlankAfterRecord)) {
    line_end();
  }
  looked_up_.reset();
  record_ = nullptr;
  if (top && !record_written()) return false;
  // Tested last, as this record is still written, totalled and counted.
  if (verdict.stop_after) {
    ended_ = true;
    return false;
  }
  return !ended_ && !stop_;
}

// Text fields compare case-insensitively, numbers, dates and times by
// value.
bool ReportRunEngine::group_changed(const LevelState& state,
                                    const ReportRecord& record) const {
  const std::optional<FieldEntry> f = state.panel->field(state.level->break_field);
  // A break field the panel does not have never changes, so all records form one group.
  if (!f) return false;
  const std::span<const uint8_t> now = field_bytes(*f, record.bytes);
  const std::span<const uint8_t> before = field_bytes(*f, state.previous->bytes);
  if (f->storage_class() != kTextClass) {
    return decimal_compare(field_decimal(*f, record.bytes),
                           field_decimal(*f, state.previous->bytes)) != 0;
  }
  // Also keeps the loop below from reading past the shorter value.
  if (now.size() != before.size()) return true;
  for (size_t i = 0; i < now.size(); ++i) {
    // With "SMITH" after "Smith" the group goes on.
    if (p_.national.upper(now[i]) != p_.national.upper(before[i])) return true;
  }
  return false;
}

// The record counts in the totals and counters of its sets once it is
// written, or when a page footer comes first (its last line filled the
// page).
void ReportRunEngine::add_to_totals(LevelState& state) {
  // Cleared first, so that the record is counted once whichever caller comes first.
  state.totals_pending = false;
  // The record's own values, not those of a record it looked up.
  std::optional<ReportRecord> lookup = std::exchange(looked_up_, std::nullopt);
  for (uint32_t& c : state.counts) ++c;
  for (size_t set = 0; set < state.totals.size(); ++set) {
    for (size_t at : state.level->totals[set]) {
      state.totals[set][at].add(number_at(at), field_code(at).code.total);
    }
  }
  // Put back because a page footer can come in the middle of a section whose later codes still
  // read the looked-up record.
  looked_up_ = std::move(lookup);
}

// The records collected for columns, side by side: each column as wide
// as the widest line of the block.
void ReportRunEngine::flush_columns(LevelState& state) {
  // Lets callers flush without asking whether columns are in use.
  if (state.column_block.empty()) return;
  size_t width = 0;
  size_t rows = 0;
  for (const std::vector<std::string>& lines : state.column_block) {
    rows = std::max(rows, lines.size());
    for (const std::string& l : lines) width = std::max(width, l.size());
  }
  for (size_t r = 0; r < rows; ++r) {
    std::string line;
    for (size_t c = 0; c < state.column_block.size(); ++c) {
      const std::vector<std::string>& lines = state.column_block[c];
      // A record with fewer lines than the tallest gives blank cells, so the columns after it keep
      // their place.
      std::string cell = r < lines.size() ? lines[r] : std::string();
      // Padded to the common width with no extra gap: lines of 5 and 8 characters give columns of
      // 8. The last column is left unpadded to avoid trailing blanks.
      if (c + 1 < state.column_block.size()) cell.resize(width, ' ');
      line += cell;
    }
    paging_->text(line);
    line_end();
  }
  state.column_block.clear();
}

// The record the assignments changed is stored as one step, with its
// index entries, postings and journal.
void ReportRunEngine::store_assignments() {
  PanelState& st = open_->state;
  st.record = record_->number;
  st.has_record = true;
  // The assignments changed the record's bytes in memory, so its state before them is read from
  // the file again.
  st.unedited = open_->file->read(record_->number);
  st.working = record_->bytes;
  st.mode = RecordMode::kEditing;
  const EntryResult r = p_.entry->store(*open_);
  if (!r.stored()) {
    fail("record " + std::to_string(record_->number) +
         " was not stored: " + outcome_text(r.outcome));
  }
}

// The highest record first: the last record, which moves into a deleted
// one's place, is then never one still to delete.
void ReportRunEngine::delete_marked() {
  if (to_delete_.empty()) return;
  // With 5 records and 2 and 5 marked, 5 goes first and then record 4 moves into place 2. The
  // other way round, 5 would move to 2 and escape deletion.
  std::sort(to_delete_.begin(), to_delete_.end(), std::greater<>());
  // Needs the sorted order. A number left in twice would delete the record that had moved into its
  // place.
  to_delete_.erase(std::unique(to_delete_.begin(), to_delete_.end()), to_delete_.end());
  PanelState& st = open_->state;
  for (uint32_t n : to_delete_) {
    st.record = n;
    st.has_record = true;
    st.mode = RecordMode::kViewing;
    st.working = open_->file->read(n);
    const EntryResult r = p_.entry->remove(*open_);
    if (r.stored()) ++deleted_;
    if (!r.stored()) {
      // Ends the run at the first refusal; the deletions made before it stay.
      fail("record " + std::to_string(n) +
           " was not deleted: " + outcome_text(r.outcome));
    }
  }
}

void ReportRunEngine::page_header() {
  // The header comes from the report's own level, even when a linked report's line filled the
  // page.
  if (!report_.body.empty() && scan_.top.start(kCodePageHeader)) {
    write_section(top_, kCodePageHeader);
  }
}

void ReportRunEngine::page_footer() {
  if (top_.totals_pending) add_to_totals(top_);
  // Footer fields must read the record itself, not one it happened to look up when the page
  // filled.
  std::optional<ReportRecord> lookup = std::exchange(looked_up_, std::nullopt);
  write_section(top_, kCodePageFooter);
  looked_up_ = std::move(lookup);
  // Set 1 holds the page's totals: after a footer that wrote a count of 40, the next page starts
  // from 0.
  for (auto& [at, total] : top_.totals[1]) total.reset();
  top_.counts[1] = 0;
}

bool ReportRunEngine::has_page_footer() const {
  return scan_.top.start(kCodePageFooter).has_value();
}

// Answers the evaluator during calculations; for a variable not set yet it returns false and
// leaves `out` as it was.
bool ReportRunEngine::report_variable(int n, CalcValue& out) {
  const auto it = variables_.find(n);
  if (it == variables_.end()) return false;
  out = it->second;
  return true;
}

}  // namespace zq
