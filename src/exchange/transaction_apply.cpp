/*
 * Applies a stream of transactions to the database: creating, editing and deleting records and
 * running reports. run reads a header, begins or continues a commit group, and lets apply choose
 * the handler by the type letter. The handlers read their items, make the named panel current and
 * go through the record entry, handing back an Outcome that run alone turns into counts, log
 * entries and the end of the run. The current panel stays open between transactions, because
 * reports refer to it and a change of panel means opening another. Both ways out of the loop pass
 * through finish.
 */
#include "exchange/transaction_apply.h"

#include <algorithm>
#include <optional>

#include "exchange/carried_numbers.h"
#include "exchange/commit_groups.h"
#include "exchange/transaction_reader.h"
#include "records/field_value.h"

namespace zq {

namespace {

// Pieces the log is written in.
constexpr size_t kLogPiece = 1024;

// One transaction's outcome: applied, or refused with a reason.
struct Outcome {
  bool applied = false;
  std::string reason;
  // The run cannot go on after it.
  bool ends_run = false;
  // A refused one goes to the log.
  bool to_log = true;
};

// The braces fill Outcome by position: applied, reason, ends_run, to_log. Reordering its fields
// would compile and silently swap the two last flags.
Outcome refused(std::string reason) { return {false, std::move(reason), false, true}; }
Outcome applied() { return {true, {}, false, false}; }
// A panel the database does not have ends the run, unlogged.
Outcome no_panel(int number) {
  return {false, "no panel " + std::to_string(number), true, false};
}

// Serves a single run. The input, target and options must outlive it, since the log copies refused
// transactions straight from the input span.
class Applier {
 public:
  Applier(ApplyTarget& target, std::span<const uint8_t> input,
          const ApplyOptions& options)
      : t_(target),
        input_(input),
        reader_(input),
        options_(options),
        groups_(target.changes, options.lock_retry, options.transactions_per_commit),
        pictures_(target.national) {}

  ApplyResult run();

 private:
  Outcome apply(char type);
  Outcome created();
  Outcome found_and(char type);
  Outcome report();
  // Makes panel n the current open panel; false when there is none.
  bool use_panel(int number);
  // The record whose key in `index` the items give; 0 when none has it.
  uint32_t find(int index, const std::vector<TransactionItem>& keys, std::string& why);
  // Puts the items into p's working copy, marking them changed; the
  // reason when one does not fit.
  std::string put_items(const std::vector<TransactionItem>& items,
                        std::vector<uint32_t>& texts);
  void release(const std::vector<uint32_t>& texts);
  void log(uint64_t from, uint64_t to);
  // Commits what is applied, closes the log.
  ApplyResult finish();

  ApplyTarget& t_;
  std::span<const uint8_t> input_;
  TransactionReader reader_;
  const ApplyOptions& options_;
  ApplyResult result_;
  // The current panel, left in place from one transaction to the next; empty until one names a
  // panel that exists.
  std::unique_ptr<OpenPanels::Pushed> panel_;
  std::unique_ptr<File> log_;
  CommitGroups groups_;
  FieldPictures pictures_;
  // Set by run when a group begins and cleared by use_panel. A transaction that never gets to
  // use_panel, such as a report, leaves it set for the next one that does.
  bool lock_taken_anew_ = false;
};

bool Applier::use_panel(int number) {
  if (panel_ && panel_->panel().state.panel == number) {
    // Under a lock taken anew, definitions another station changed since
    // the last one are read again; within one the stores keep them.
    if (lock_taken_anew_) t_.open.refresh(panel_->panel());
    lock_taken_anew_ = false;
    return true;
  }
  lock_taken_anew_ = false;
  // The old panel is released before the new one is pushed. When the new number is not valid, no
  // current panel remains.
  panel_.reset();
  if (number < 1 || number > 255 || !t_.panels.exists(number)) return false;
  t_.panels.select(number);
  panel_ = std::make_unique<OpenPanels::Pushed>(t_.open, t_.panels.existing(number));
  return true;
}

std::string Applier::put_items(const std::vector<TransactionItem>& items,
                               std::vector<uint32_t>& texts) {
  OpenPanel& p = panel_->panel();
  for (const TransactionItem& item : items) {
    const std::optional<FieldEntry> f = p.definition.field(item.field);
    // Fields the panel does not have, derived fields and link markers:
    // read, not stored.
    if (!f || !f->is_stored()) continue;
    std::string why = put_field_value(t_.storage, p.definition, *f, p.state.working,
                                      item.value, pictures_, texts);
    // Items already put stay in the working copy. The callers then release the texts and refuse
    // the transaction without storing it.
    if (!why.empty()) return why;
    p.state.modified.set(f->number);
    // The number the item gives is kept, instead of one being assigned at the store.
    if (f->is_auto_numbered()) p.state.numbers_at_store.reset(f->number);
  }
  return {};
}

void Applier::release(const std::vector<uint32_t>& texts) {
  for (const uint32_t pointer : texts) t_.storage.text_store().free(pointer);
}

Outcome Applier::created() {
  const std::optional<int> panel = reader_.panel_item();
  std::vector<TransactionItem> items;
  // The items are read before the panel is checked, so the reader has moved on through them before
  // a refusal is returned. run logs the bytes from the header up to that position.
  const bool whole = panel && reader_.items('*', items);
  if (!panel) return refused("no panel item");
  if (!use_panel(*panel)) return no_panel(*panel);
  if (!whole) return refused("damaged field items");
  OpenPanel& p = panel_->panel();
  const bool read_only = false;
  t_.entry.start_new(p, read_only);
  std::vector<uint32_t> texts;
  if (std::string why = put_items(items, texts); !why.empty()) {
    release(texts);
    return refused(why);
  }
  // The numbers the transaction carries stay; the counters move past them.
  const std::vector<FieldEntry> numbered = carried_number_fields(p);
  const std::vector<uint8_t> record = p.state.working;
  if (const EntryResult r = t_.entry.store(p); !r.stored()) {
    release(texts);
    return refused(entry_refusal_text(r));
  }
  move_counters_past(t_, p, numbered, record);
  return applied();
}

// Builds the key in a scratch record, so the panel's working copy is untouched until a record has
// been found. Each return of 0 leaves the reason in `why`.
uint32_t Applier::find(int index, const std::vector<TransactionItem>& keys,
                       std::string& why) {
  OpenPanel& p = panel_->panel();
  if (!p.definition.index(index)) {
    why = "no index " + std::to_string(index);
    return 0;
  }
  std::vector<uint8_t> record = empty_record(p.definition);
  std::vector<uint32_t> no_texts;
  for (const TransactionItem& item : keys) {
    const std::optional<FieldEntry> f = p.definition.field(item.field);
    if (!f || !f->is_stored()) continue;
    // Long texts are turned away before put_field_value is called, as nothing in this method would
    // release a text listed in no_texts.
    if (f->is_long_text()) {
      why = "field " + std::to_string(f->number) + ": a long text as a key";
      return 0;
    }
    why = put_field_value(t_.storage, p.definition, *f, record, item.value, pictures_,
                          no_texts);
    if (!why.empty()) return 0;
  }
  KeyBuffer key;
  // Set ahead of the lookup so that both failing returns below carry it; success clears it.
  why = "no record with that key in index " + std::to_string(index);
  if (!t_.changes.key_of(p, index, record, key)) return 0;
  const IndexResult found = t_.changes.find_in(p, index, key);
  // Stale entries and record numbers outside 1 to count() are treated as not found: with 50
  // records, 51 is refused here and never reaches the read in found_and.
  if (!found.found || !found.match || found.stale || found.record == 0 ||
      found.record > p.file->count()) {
    return 0;
  }
  why.clear();
  return found.record;
}

// Handles 'D' and 'E', which both name a record by panel, index number and key items. The parts
// have to be read in the order they are written: panel, index, '+' items, then for an edit the '*'
// items.
Outcome Applier::found_and(char type) {
  const std::optional<int> panel = reader_.panel_item();
  const std::optional<int> index = panel ? reader_.number() : std::nullopt;
  std::vector<TransactionItem> keys, items;
  const bool whole =
      index && reader_.items('+', keys) && (type == 'D' || reader_.items('*', items));
  if (!panel) return refused("no panel item");
  if (!use_panel(*panel)) return no_panel(*panel);
  // `whole` is also false when the index number is missing, so the reason depends on whether an
  // index was read.
  if (!whole) return refused(index ? "damaged key or field items" : "no index number");
  std::string why;
  const uint32_t number = find(*index, keys, why);
  if (number == 0) return refused(why);
  OpenPanel& p = panel_->panel();
  PanelState& st = p.state;
  st.current_index = *index;
  p.indexes->select(*index);
  st.record = number;
  st.has_record = true;
  // The stored record becomes the working copy, with a second copy in `unedited`, and the marks
  // are cleared. An edit then changes and marks only the fields its items name.
  st.working = p.file->read(number);
  st.unedited = st.working;
  st.modified.reset();
  if (type == 'D') {
    st.mode = RecordMode::kViewing;
    const EntryResult r = t_.entry.remove(p);
    if (!r.stored()) return refused(entry_refusal_text(r));
    return applied();
  }
  st.mode = RecordMode::kEditing;
  std::vector<uint32_t> texts;
  if (std::string bad = put_items(items, texts); !bad.empty()) {
    release(texts);
    // A refused edit puts the panel back into viewing mode, since it stays open for the
    // transactions that follow.
    st.mode = RecordMode::kViewing;
    return refused(bad);
  }
  const EntryResult r = t_.entry.store(p);
  if (!r.stored()) {
    release(texts);
    st.mode = RecordMode::kViewing;
    return refused(entry_refusal_text(r));
  }
  return applied();
}

Outcome Applier::report() {
  const std::optional<int> number = reader_.panel_item();
  if (!number) return refused("no report number");
  // A report names no panel of its own; it runs on the one an earlier transaction made current.
  if (!panel_) return refused("no current panel for the report");
  // This reason stands when no report runner is given, or when the runner fails without setting
  // its own.
  std::string why = "cannot run reports";
  if (options_.reports &&
      options_.reports->run_report(panel_->panel().state.panel, *number, why)) {
    return applied();
  }
  return refused(why);
}

Outcome Applier::apply(char type) {
  switch (type) {
    case 'C':
      return created();
    case 'D':
    case 'E':
      return found_and(type);
    case 'R':
      return report();
    default:
      // An unknown type ends the run and is logged too, unlike a missing panel, which ends it
      // unlogged.
      return {false, std::string("unknown transaction type ") + type, true, true};
  }
}

// Appends bytes `from` up to `to` of the input. The file is opened at the first refused
// transaction, so a run without any leaves it alone, and after a failure it is not tried again.
void Applier::log(uint64_t from, uint64_t to) {
  if (result_.log_failed) return;
  if (!log_) {
    OpenOptions o;
    o.access = Access::kReadWrite;
    o.disposition = Disposition::kOpenOrCreate;
    auto file = t_.env.open_file(options_.log_path, o);
    if (!file) {
      result_.log_failed = true;
      return;
    }
    log_ = std::move(file.value());
    const Result<uint64_t> size = log_->size();
    if (!size || !log_->seek(size.value())) {
      result_.log_failed = true;
      log_.reset();
      return;
    }
  }
  result_.logged = true;
  for (uint64_t at = from; at < to; at += kLogPiece) {
    // The last piece is cut to what is left: 2500 bytes go out as 1024, 1024 and 452.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kLogPiece, to - at));
    if (!log_->write(input_.subspan(static_cast<size_t>(at), n))) {
      result_.log_failed = true;
      return;
    }
  }
}

ApplyResult Applier::run() {
  for (;;) {
    if (options_.progress && options_.progress->stop_requested()) {
      result_.stopped = true;
      break;
    }
    // Taken before the header is read, so that it marks the transaction's first byte for the log,
    // the rejection and the position after a refused lock.
    const uint64_t start = reader_.position();
    const std::optional<std::string> header = reader_.header();
    if (!header) break;
    if (options_.progress) options_.progress->transaction(*header, start);
    bool begun = false;
    if (!groups_.begin(begun)) {
      result_.ended_why = "the database is locked";
      // The header has been read but nothing applied, so the position reported goes back to the
      // start of this transaction.
      result_.position = start;
      return finish();
    }
    if (begun) lock_taken_anew_ = true;
    // The type is the header's second character. A shorter header gives a blank, which apply
    // treats as an unknown type.
    const char type = header->size() > 1 ? (*header)[1] : ' ';
    const Outcome outcome = apply(type);
    if (outcome.applied) {
      ++result_.applied;
    } else {
      if (outcome.to_log) log(start, reader_.position());
      result_.rejected.push_back({start, *header, outcome.reason});
      if (outcome.ends_run) result_.ended_why = outcome.reason;
    }
    // Called for refused transactions as well, so each successful begin has its done, even when
    // the run ends right after it.
    groups_.done();
    if (outcome.ends_run) break;
  }
  result_.position = reader_.position();
  return finish();
}

ApplyResult Applier::finish() {
  // Ends the group still open, before the panel is let go.
  groups_.end();
  panel_.reset();
  if (log_) {
    // One line end closes what this run appended, and only if the log was opened.
    const uint8_t line_end[] = {'\r', '\n'};
    if (!log_->write(line_end)) result_.log_failed = true;
    log_.reset();
  }
  return result_;
}

}  // namespace

// Also gives the record import its reasons. The switch has no default, which lets a compiler warn
// when an outcome is added without a text; the last return catches a value outside the list.
std::string entry_refusal_text(const EntryResult& r) {
  const std::string field = "field " + std::to_string(r.field);
  switch (r.outcome) {
    case EntryOutcome::kStored:
      return {};
    case EntryOutcome::kDuplicateKey:
      return "another record has the same key in index " + std::to_string(r.index);
    case EntryOutcome::kRequiredFieldEmpty:
      return "required " + field + " is empty";
    case EntryOutcome::kFieldInvalid:
      return field + " fails its check";
    case EntryOutcome::kNoLinkedRecord:
      return field + " links to no record";
    case EntryOutcome::kLockRefused:
      return "the database is locked";
    case EntryOutcome::kChangedMeanwhile:
      return "the record was changed meanwhile";
    case EntryOutcome::kRecordGone:
      return "the record is gone";
    case EntryOutcome::kDiskFull:
      return "the disk is full";
  }
  return "not stored";
}

ApplyResult apply_transactions(ApplyTarget& target, std::span<const uint8_t> input,
                               const ApplyOptions& options) {
  return Applier(target, input, options).run();
}

}  // namespace zq
