/*
 * Feeds the records of an input file one by one through the record entry and adds, updates, skips
 * or rejects each according to the import mode. run pushes the panel, maps the file's columns to
 * fields once, then loops: ask about a stop, read a record, begin or continue a commit group,
 * import, report the counts. In import_one the values go into the open panel's working copy, which
 * the key lookup, the update and the store all read, so put_values must come first. Long texts it
 * creates are listed in `texts`, and a path that does not store the record has to release them.
 */
#include "exchange/record_import.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "exchange/carried_numbers.h"
#include "exchange/commit_groups.h"
#include "exchange/import_values.h"
#include "records/field_value.h"

namespace zq {

namespace {

// One Importer serves one run, since the column plan, the counts and the rejects file build up in
// it and are not reset. The target and the options are held by reference and must outlive it.
class Importer {
 public:
  Importer(ApplyTarget& target, std::span<const uint8_t> input,
           const ImportOptions& options)
      : t_(target),
        reader_(input, options.format),
        options_(options),
        groups_(target.changes, options.lock_retry, options.records_per_commit),
        pictures_(target.national) {}

  ImportResult run(int panel);

 private:
  // The fields the file's columns go to (nullopt: the column is dropped).
  void plan_columns();
  // One record read from the file: stored, skipped or rejected.
  void import_one(const std::vector<std::string>& values);
  // The imported values into p's working copy; the reason when one does
  // not fit.
  std::string put_values(const std::vector<std::string>& values,
                         std::vector<uint32_t>& texts);
  // The stored record with the working copy's key in the chosen index; 0
  // when there is none.
  uint32_t find_by_key();
  std::string update(uint32_t number);
  void reject(const std::string& why, std::vector<uint32_t>& texts);
  void release(const std::vector<uint32_t>& texts);

  ApplyTarget& t_;
  ImportReader reader_;
  const ImportOptions& options_;
  ImportResult result_;
  std::unique_ptr<OpenPanels::Pushed> panel_;
  std::vector<std::optional<FieldEntry>> columns_;
  // Parallel to columns_: tells the reader which columns hold long text. A dropped column is
  // false.
  std::vector<bool> long_text_;
  std::unique_ptr<File> rejects_;
  CommitGroups groups_;
  FieldPictures pictures_;
};

// A dropped column still gets an entry, so an index into columns_ stays the index of the value in
// the file's record. With field_order {3, 255, 1}, both fields being stored ones, the entries are
// field 3, nullopt, field 1, and the third value of a record goes to field 1.
void Importer::plan_columns() {
  const PanelDefinition& d = panel_->panel().definition;
  std::vector<int> order = options_.field_order;
  if (order.empty()) {
    for (const FieldEntry& f : d.fields()) order.push_back(f.number);
  }
  for (const int number : order) {
    std::optional<FieldEntry> f;
    if (number != ImportOptions::kSkipColumn) f = d.field(number);
    if (f && !f->is_stored()) f.reset();
    long_text_.push_back(f && f->is_long_text());
    columns_.push_back(f);
  }
}

std::string Importer::put_values(const std::vector<std::string>& values,
                                 std::vector<uint32_t>& texts) {
  OpenPanel& p = panel_->panel();
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (!columns_[i]) continue;
    const FieldEntry& f = *columns_[i];
    // A record with fewer values than columns gives the remaining fields an empty text, and they
    // are marked changed like the others. Values beyond the last column are ignored.
    const std::string_view value = i < values.size() ? std::string_view(values[i]) : "";
    std::string why = put_imported_value(t_.storage, p.definition, f, p.state.working,
                                         value, pictures_, texts);
    if (!why.empty()) return why;
    p.state.modified.set(f.number);
    // A number the file gives stays the record's number.
    if (f.is_auto_numbered() && !value.empty())
      p.state.numbers_at_store.reset(f.number);
  }
  return {};
}

uint32_t Importer::find_by_key() {
  OpenPanel& p = panel_->panel();
  KeyBuffer key;
  if (!t_.changes.key_of(p, options_.index, p.state.working, key)) return 0;
  const IndexResult found = t_.changes.find_in(p, options_.index, key);
  // An index entry counts only if it is a match, is not stale and names a record from 1 to
  // count(). In a file of 50 records, an entry naming 0 or 51 is treated as no record found, and
  // the caller goes on to add a new one.
  if (!found.found || !found.match || found.stale || found.record == 0 ||
      found.record > p.file->count()) {
    return 0;
  }
  return found.record;
}

std::string Importer::update(uint32_t number) {
  OpenPanel& p = panel_->panel();
  PanelState& st = p.state;
  // The imported values are copied out first, because the working copy is about to be overwritten
  // with the stored record.
  const std::vector<uint8_t> imported = st.working;
  st.mode = RecordMode::kEditing;
  st.current_index = options_.index;
  p.indexes->select(options_.index);
  st.record = number;
  st.has_record = true;
  st.working = p.file->read(number);
  st.unedited = st.working;
  // Drops the marks put_values made. The loop sets them again for the imported fields alone, so
  // fields the file does not carry keep their stored values and stay unmarked.
  st.modified.reset();
  for (const std::optional<FieldEntry>& f : columns_) {
    if (!f) continue;
    const std::span<const uint8_t> from = field_bytes(*f, imported);
    std::copy(from.begin(), from.end(),
              field_bytes(*f, std::span<uint8_t>(st.working)).begin());
    st.modified.set(f->number);
  }
  const EntryResult r = t_.entry.store(p);
  // The panel leaves editing mode whether the store succeeded or was refused.
  st.mode = RecordMode::kViewing;
  return r.stored() ? std::string() : entry_refusal_text(r);
}

void Importer::release(const std::vector<uint32_t>& texts) {
  for (const uint32_t pointer : texts) t_.storage.text_store().free(pointer);
}

void Importer::reject(const std::string& why, std::vector<uint32_t>& texts) {
  release(texts);
  ++result_.counts.rejected;
  // The reader already stands behind the record, so its length is taken off again: at position 120
  // after a record of 20 bytes, the rejection is reported at 100.
  result_.rejected.push_back({reader_.position() - reader_.record_bytes().size(), why});
  if (options_.rejects_path.empty() || result_.rejects_failed) return;
  if (!rejects_) {
    OpenOptions o;
    o.access = Access::kReadWrite;
    o.disposition = Disposition::kOpenOrCreate;
    auto file = t_.env.open_file(options_.rejects_path, o);
    const Result<uint64_t> size = file ? file.value()->size() : Result<uint64_t>(0);
    // Seeking to the size makes writing start behind what the file already holds. After a failure
    // here the flag keeps later rejects from trying the file again, while they are still counted
    // and listed.
    if (!file || !size || !file.value()->seek(size.value())) {
      result_.rejects_failed = true;
      return;
    }
    rejects_ = std::move(file.value());
  }
  if (!rejects_->write(reader_.record_bytes())) result_.rejects_failed = true;
}

void Importer::import_one(const std::vector<std::string>& values) {
  OpenPanel& p = panel_->panel();
  const bool read_only = false;
  t_.entry.start_new(p, read_only);
  std::vector<uint32_t> texts;
  if (std::string why = put_values(values, texts); !why.empty())
    return reject(why, texts);
  // When every record is added, no lookup is made, and a key that exists already is left to the
  // store to refuse.
  if (options_.mode != ImportMode::kAddAll) {
    if (const uint32_t number = find_by_key(); number != 0) {
      ++result_.counts.found;
      if (options_.mode == ImportMode::kNewKeysOnly) return release(texts);
      if (std::string why = update(number); !why.empty()) {
        // The record was counted as found before the update was tried. A refusal takes that back,
        // so it counts as rejected only.
        --result_.counts.found;
        return reject(why, texts);
      }
      return;
    }
  }
  // Both are taken before the store, so that the counters are moved by the numbers the file
  // carried, whatever the store does to the working copy.
  const std::vector<FieldEntry> numbered = carried_number_fields(p);
  const std::vector<uint8_t> record = p.state.working;
  if (const EntryResult r = t_.entry.store(p); !r.stored())
    return reject(entry_refusal_text(r), texts);
  move_counters_past(t_, p, numbered, record);
  ++result_.counts.added;
}

ImportResult Importer::run(int panel) {
  if (panel < 1 || panel > 255 || !t_.panels.exists(panel)) {
    result_.ended_why = "no panel " + std::to_string(panel);
    return result_;
  }
  t_.panels.select(panel);
  panel_ = std::make_unique<OpenPanels::Pushed>(t_.open, t_.panels.existing(panel));
  // The index is needed only by the modes that look records up, so adding all records works with
  // any index number in the options.
  if (options_.mode != ImportMode::kAddAll &&
      !panel_->panel().definition.index(options_.index)) {
    result_.ended_why = "no index " + std::to_string(options_.index);
    return result_;
  }
  plan_columns();
  std::vector<std::string> values;
  for (;;) {
    if (options_.progress && options_.progress->stop_requested()) {
      result_.stopped = true;
      break;
    }
    if (!reader_.next(values, long_text_)) break;
    bool begun = false;
    if (!groups_.begin(begun)) {
      result_.ended_why = "the database is locked";
      break;
    }
    // Definitions another station changed since the last lock are read again.
    if (begun) t_.open.refresh(panel_->panel());
    import_one(values);
    if (options_.progress) options_.progress->counts(result_.counts);
    groups_.done();
  }
  // The last group may still be open here, after a stop as well as at the end of the input. It is
  // ended while the panel is still pushed.
  groups_.end();
  panel_.reset();
  rejects_.reset();
  return result_;
}

}  // namespace

ImportResult import_records(ApplyTarget& target, int panel,
                            std::span<const uint8_t> input,
                            const ImportOptions& options) {
  return Importer(target, input, options).run(panel);
}

}  // namespace zq
