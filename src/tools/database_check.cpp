/*
 * Checks a database by reading it in a fixed series of steps and collecting every problem as one
 * line of text. The steps share state, so their order matters: the character tables and the panel
 * definitions are read first, then each panel's records are compared with its index entries, and
 * the long texts those records name are gathered on the way. Only after the last panel can the
 * long texts be matched against the objects of the text file. An error that stops one step becomes
 * a problem line and the next step goes on. Doubt about whether all records were read is passed on
 * too, so that texts are not wrongly called orphans.
 */
#include "tools/database_check.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "records/definition_damage.h"
#include "records/field_value.h"
#include "records/journal_fit.h"
#include "records/panel_store.h"
#include "records/record_file.h"
#include "records/record_keys.h"
#include "records/record_selection.h"
#include "reports/report_store.h"
#include "records/undo_journal.h"
#include "platform/control.h"
#include "storage/collation.h"
#include "storage/index_check.h"
#include "storage/object_store_check.h"
#include "storage/storage.h"
#include "storage/structure_file.h"
#include "tools/database_files.h"
#include "tools/long_text_check.h"
#include "tools/posting_check.h"
#include "tools/tool_errors.h"

namespace zq {
namespace {

// Made for a single run: the problems, the text objects and the long texts add up in members and
// are never reset.
class Checker {
 public:
  Checker(Env& env, const std::string& path)
      : env_(env), path_(path), notices_(env), storage_(env, notices_), panels_(storage_) {}

  // Ends early in two cases. If the database cannot be opened, that is the only line returned; if
  // the index file is not open, the problems found so far are returned and no panel is checked.
  std::vector<std::string> run() {
    std::vector<std::string> missing;
    if (!open_database_for_reading(storage_, path_, missing)) return {path_ + ": cannot be opened"};
    for (const std::string& m : missing) problems_.push_back(m + ": cannot be opened");
    // Each step reads what it can; what it cannot read is reported and the
    // next step goes on.
    step("the undo journal", [&] { check_undo_journal(); });
    step("structure file", [&] { check_store("structure file", storage_.structure_store()); });
    if (storage_.files().is_open(kTextFileNumber)) {
      // The object list is kept for the long text step near the end, which compares it with what
      // the records name.
      step("text file", [&] { text_objects_ = check_store("text file", storage_.text_store()).objects; });
    }
    if (!storage_.files().is_open(kIndexFileNumber)) return problems_;
    // Must come before the panels' records and the posted totals, since both are given these
    // tables. If this step fails, tables_ stays zeroed.
    step("the character tables", [&] { tables_ = database_tables(storage_.structure_store()); });
    std::vector<int> numbers;
    step("the panel list", [&] { numbers = panels_.numbers(); });
    std::vector<PanelDefinition> definitions;
    std::vector<uint32_t> roots;
    for (int n : numbers) {
      const std::string where = "panel " + std::to_string(n);
      step(where, [&] {
        std::optional<PanelDefinition> panel = panels_.definition(n);
        if (!panel) {
          problems_.push_back(where + ": its definition cannot be read");
          // Leaves only the lambda, so the step counts as read. The loss is noticed later, when
          // there are fewer definitions than panel numbers.
          return;
        }
        for (const std::string& p : panel->problems()) problems_.push_back(where + ": " + p);
        for (const std::string& p : picture_and_place_problems(*panel, national_)) {
          problems_.push_back(where + ": " + p);
        }
        // The roots are gathered from each readable definition before it is moved away. A panel
        // whose definition fails adds none, so the blocks of its trees are reported by the index
        // file step as belonging to nothing.
        for (const PanelIndex& index : panel->indexes()) roots.push_back(index.root);
        definitions.push_back(std::move(*panel));
      });
    }
    step("index file", [&] {
      IndexEngine engine(storage_.cache(), storage_.files());
      for (const std::string& p : check_index_file(engine.blocks(), roots).problems) {
        problems_.push_back("index file: " + p);
      }
    });
    // A text no record names is an orphan only when every record was read.
    if (definitions.size() != numbers.size()) long_texts_.records_missed();
    for (const PanelDefinition& panel : definitions) {
      // A step that stops midway may already have added some records, so the long texts are told
      // that others were missed.
      if (!step("panel " + std::to_string(panel.number()), [&] { check_panel_records(panel); })) {
        long_texts_.records_missed();
      }
    }
    if (storage_.files().is_open(kTextFileNumber)) {
      step("long texts", [&] {
        for (const std::string& p : long_texts_.problems(text_objects_)) problems_.push_back(p);
      });
    }
    step("the reports", [&] { check_report_selections(); });
    step("posted totals", [&] {
      for (const std::string& p :
           check_posted_totals(env_, storage_, panels_, definitions, tables_)) {
        problems_.push_back(p);
      }
    });
    return problems_;
  }

 private:
  // Whether the step read all it meant to.
  bool step(const std::string& what, const std::function<void()>& body) {
    // Only ErrorAbort is turned into a problem line; another exception leaves run(). Problems the
    // body added before it stopped are kept.
    try {
      body();
      return true;
    } catch (const ErrorAbort& e) {
      problems_.push_back(what + ": reading stopped at " + error_in_words(e));
      return false;
    }
  }

  // A report's saved record selection: readable, and fit for the panel it
  // was made for.
  void check_report_selections() {
    ReportStore reports(storage_.structure_store());
    // Reports are numbered from 1 up to and including the count.
    for (int n = 1; n <= reports.count(); ++n) {
      const std::string where = "report " + std::to_string(n) + ": its record selection";
      const std::vector<uint8_t> item = reports.load(n).selection;
      if (item.empty()) continue;
      std::string why;
      std::optional<RecordSelection> s = RecordSelection::decode(item, &why);
      if (!s) {
        problems_.push_back(where + " cannot be read (" + why + ")");
        continue;
      }
      // The panel number comes out of the decoded item, so decoding has to succeed before the fit
      // can be judged. An empty answer from unfit_for means that it fits.
      std::optional<PanelDefinition> panel = panels_.definition(s->panel());
      const std::string unfit = panel ? s->unfit_for(*panel) : "its panel is gone";
      if (!unfit.empty()) problems_.push_back(where + " no longer fits: " + unfit);
    }
  }

  // A station stopped during a record operation: its records may be half
  // changed, and disagree with their entries and with the linked records
  // it posted into, until the next station to store undoes it.
  // A journal that does not fit the files is set aside by the next open,
  // which then undoes nothing.
  void check_undo_journal() {
    // The tests go from cheap to costly and stop at the first misfit: damage in the journal
    // itself, then its record images against the data files, then its blocks against the open
    // files. Only a journal that passes all three is reported as an interrupted change.
    UndoJournal journal(env_);
    const JournalContents left = journal.left_behind(path_);
    std::string misfit = left.damage;
    if (misfit.empty()) {
      try {
        misfit = journal_misfit(left.slots, [&](int panel) -> std::optional<DataFileNow> {
          const std::optional<PanelDefinition> d = panels_.definition(panel);
          if (!d) return std::nullopt;
          RecordFile file(storage_, *d, panels_.data_file_path(*d), kModeSharedRead);
          if (!file.is_open()) return std::nullopt;
          const FileControlBlock& f = storage_.files().at(file.file_number());
          // The values are copied out here because the RecordFile they come from lives only for
          // this call.
          return DataFileNow{f.record_length, file.count(), f.change_counter};
        });
        if (misfit.empty()) {
          // Blocks are looked up by file number, and a file that is not open answers with nothing.
          misfit = blocks_misfit(left.blocks, [&](int n) -> std::optional<uint32_t> {
            if (!storage_.files().is_open(n)) return std::nullopt;
            return storage_.files().at(n).change_counter;
          });
        }
      } catch (const ErrorAbort& e) {
        // Caught here and not left to step(), so that an unreadable panel counts as a misfit of
        // the journal and is reported in the same words as the others.
        misfit = "its panels cannot be read (error " + std::to_string(e.number()) + ")";
      }
    }
    if (!misfit.empty()) {
      problems_.push_back("undo journal: it does not fit the database (" + misfit +
                          "); the next open sets it aside and undoes nothing");
      return;
    }
    // The map and set sort the slots and drop repeats, which gives one line per panel. Slots for
    // records 3 and 1 of panel 1 read "record 1, record 3".
    std::map<int, std::set<uint32_t>> saved;
    for (const SlotImage& slot : left.slots) saved[slot.panel].insert(slot.record);
    for (const auto& [panel, records] : saved) {
      std::string named;
      for (const uint32_t n : records) named += (named.empty() ? "record " : ", record ") + std::to_string(n);
      problems_.push_back("panel " + std::to_string(panel) + ": the change of " + named +
                          " was interrupted; the next store puts back what it changed");
    }
  }

  StoreCheck check_store(const std::string& what, ObjectStore& store) {
    StoreCheck check = check_object_store(store);
    for (const std::string& p : check.problems) problems_.push_back(what + ": " + p);
    return check;
  }

  // Works in both directions: it walks each index to see that its entries point to existing
  // records, then goes through the records to see that each is found under its own key. The exits
  // that leave records unread say so to long_texts_.
  void check_panel_records(const PanelDefinition& panel) {
    const std::string where = "panel " + std::to_string(panel.number());
    const std::optional<std::string> inside = panels_.data_file_path_inside(panel);
    if (!inside) {
      problems_.push_back(where + ": the data file " + panels_.data_file_name(panel) +
                          " lies outside the database's directory");
      long_texts_.records_missed();
      return;
    }
    const std::string& data_path = *inside;
    if (!env_.file_exists(data_path)) {
      // A data file is created when its panel is first opened: until then
      // the panel holds no records, and its indexes no entries.
      const std::vector<PanelIndex> indexes = panel.indexes();
      // An index with a root has had entries, so there must have been records and the file is
      // missing. With every root 0, the panel was simply never opened.
      if (std::any_of(indexes.begin(), indexes.end(), [](const PanelIndex& i) { return i.root != 0; })) {
        problems_.push_back(where + ": data file " + data_path + " is missing");
        long_texts_.records_missed();
      }
      return;
    }
    RecordFile file(storage_, panel, data_path, kModeSharedRead);
    if (!file.is_open()) {
      problems_.push_back(where + ": data file " + data_path + " cannot be opened");
      long_texts_.records_missed();
      return;
    }
    const FileControlBlock& f = storage_.files().at(file.file_number());
    if (auto size = f.file->size(); size) {
      // The count is widened to 64 bits before the multiplication, so a damaged, huge count cannot
      // wrap round to a small size. Six records of 143 bytes need 6 * 143 + 32 = 890 bytes, the 32
      // being the header. The return below keeps the loops from reading records beyond the end of
      // the file.
      const uint64_t needed = uint64_t{f.count} * static_cast<uint64_t>(panel.record_length()) + 32;
      if (size.value() < needed) {
        problems_.push_back(where + ": the data file holds " + std::to_string(size.value()) +
                            " bytes, its count of " + std::to_string(f.count) + " records needs " +
                            std::to_string(needed));
        long_texts_.records_missed();
        return;
      }
    }
    for (uint32_t n = 1; n <= file.count(); ++n) {
      long_texts_.add_record(panel, n, file.read(n));
    }
    std::vector<uint8_t> head(32);
    // The header is read for its own record length, since record_length() gives only what the
    // definition says. A difference is reported, but the index check still follows.
    storage_.cache().read_bytes(storage_.files().at(file.file_number()), 0, head);
    if (get_u16(&head[26]) != panel.record_length()) {
      problems_.push_back(where + ": the data file's record length is " +
                          std::to_string(get_u16(&head[26])) + ", the panel's " +
                          std::to_string(panel.record_length()));
    }
    Collation collation(tables_.collating, tables_.upper_case);
    PanelIndexes indexes(storage_, panels_, collation);
    indexes.use(panel, file);
    for (const PanelIndex& index : panel.indexes()) {
      const std::string at = where + " index " + std::to_string(index.number);
      if (index.root == 0) continue;
      indexes.select(index.number);
      // Stale entries are shown for the walk and hidden again before the lookups by key, so the
      // two passes run under different settings.
      indexes.engine().set_show_stale(true);
      std::map<uint32_t, int> seen;
      for (IndexResult r = indexes.first(); r.found; r = indexes.next()) {
        if (r.record == 0 || r.record > file.count()) {
          problems_.push_back(at + ": an entry points to record " + std::to_string(r.record) +
                              " past the last record " + std::to_string(file.count()));
          continue;
        }
        // The count is compared before it is raised, so the first entry of a record passes and
        // each further one is reported.
        if (seen[r.record]++ > 0) {
          problems_.push_back(at + ": record " + std::to_string(r.record) + " has two entries");
        }
        if (seen.size() > file.count() + 16) break;
      }
      indexes.engine().set_show_stale(false);
      for (uint32_t n = 1; n <= file.count(); ++n) {
        const std::vector<uint8_t> record = file.read(n);
        KeyBuffer key;
        // key_of builds the key from the record as it is now. A false answer means that this index
        // should not hold the record, so an entry seen in the walk is then a problem.
        const bool indexed = indexes.key_of(index.number, record, key);
        if (!indexed) {
          if (seen.count(n)) problems_.push_back(at + ": record " + std::to_string(n) + " has an entry it should not have");
          continue;
        }
        const IndexResult found = indexes.engine().index_find(key);
        // Finding the key is not enough, as the entry must also name this record. If records 1 and
        // 2 change places in the data file, the key of record 1 leads to 2, and since the walk did
        // see an entry for 1 it is "entered under another key". Without an entry in the walk it
        // has none.
        if (!found.found || found.record != n) {
          problems_.push_back(at + ": record " + std::to_string(n) +
                              (seen.count(n) ? " is entered under another key" : " has no entry"));
        }
      }
    }
  }

  Env& env_;
  std::string path_;
  QuietNotices notices_;
  // storage_ is built from env_ and notices_, and panels_ from storage_, so these members must
  // stay in this order.
  Storage storage_;
  PanelStore panels_;
  DatabaseTables tables_{};
  std::map<uint32_t, uint16_t> text_objects_;
  LongTextCheck long_texts_;
  // Left at its defaults and used for judging pictures; the tables read from the database go into
  // tables_ instead.
  NationalSettings national_;
  std::vector<std::string> problems_;
};

}  // namespace

// Each call builds a new Checker, so nothing is carried over between calls. The problems come in
// the order of the steps, which callers can compare as a list.
std::vector<std::string> check_database(Env& env, const std::string& structure_path) {
  return Checker(env, structure_path).run();
}

}  // namespace zq
