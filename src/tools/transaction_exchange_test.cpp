// Transactions written by the journal and the export, and applied to
// other copies of a database through the record entry.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "exchange/transaction_apply.h"
#include "exchange/transaction_journal.h"
#include "exchange/transaction_writer.h"
#include "platform/memory_env.h"
#include "records/auto_number.h"
#include "records/field_value.h"
#include "storage/content_stream.h"
#include "tools/record_session.h"
#include "tools/tool_commands.h"
#include "tools/tools_test_util.h"

namespace zq {
namespace {

// Groups whose totals the items post into; items with an automatic
// number, a date and a long text, found by number (index 1) or by name
// (index 2).
constexpr char kItemsSchema[] = R"(panel 1 GROUPS.DAT
text
 {1} {2}
end
field 1 G999
field 2 G-ZZZZZZ9.99 protected
index 1 keys 1
record 1 "1"
record 1 "2"

panel 2 ITEMS.DAT
text
 {1} {2} {3} {4} {5}
 {6}
end
field 1 G99999 autonumber 100
field 2 A16 required
field 3 G-ZZZ9.99 post add 4 2
field 4 G999
field 5 DMDYZ9/99/99
field 6 A40A3
index 1 keys 1
index 2 keys 2 1
link 4 panel 1 index 1 keys 4
)";

// The span only points into the string, so the string must outlive the use made of it. apply()
// keeps to this by holding its argument by reference for the whole call.
std::span<const uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Each test gets its own fixture and so its own empty env_. The databases live there under short
// paths such as /src and /dst, and the helpers open them by path each time, so a test sees what
// was written to the files and not what an earlier session held in memory.
class TransactionExchangeTest : public ::testing::Test {
 protected:
  void make(const std::string& dir, const std::string& schema) {
    // An ASSERT in a helper leaves only the helper: the calling test goes on after a failure here.
    ASSERT_TRUE(env_.create_directory(dir));
    create_database(env_, parse_schema(schema), dir + "/DB.STR",
                    testing::test_defaults(env_));
  }

  // zqtool's lines for the panel's records, or its error.
  std::string zqtool(std::vector<std::string> args) {
    // Output and errors are collected apart. A failed run returns its status and error text in
    // place of the lines, so a comparison or search that fails shows why.
    std::ostringstream out, err;
    ToolContext context{env_, out, err};
    const int status = run_zqtool(context, args);
    return status == 0 ? out.str()
                       : "status " + std::to_string(status) + ": " + err.str();
  }
  std::string dump(const std::string& dir, int panel) {
    return zqtool({"dump", dir + "/DB.STR", std::to_string(panel)});
  }

  // zqtool check finds nothing wrong.
  ::testing::AssertionResult sound(const std::string& dir) {
    const std::string said = zqtool({"check", dir + "/DB.STR"});
    // The whole output must be this one line. A failing check comes back from zqtool() with
    // "status N: " in front and cannot match.
    if (said == dir + "/DB.STR: no problems found\n")
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << said;
  }

  ApplyResult apply(const std::string& dir, const std::string& transactions) {
    // The session lasts for this call only, so the dumps and checks that follow open the database
    // anew. The function returns a value, which rules out ASSERT; hence EXPECT on the next line.
    RecordSession session(env_, dir + "/DB.STR");
    EXPECT_TRUE(session.opened()) << session.why();
    ApplyTarget target = session.target();
    // No report runner is set in these options, and a #R transaction is then refused with "cannot
    // run reports".
    ApplyOptions options;
    options.log_path = dir + "/ZQ{LOG}.PRB";
    return apply_transactions(target, bytes(transactions), options);
  }

  std::string file(const std::string& path) {
    // "(none)" tells a file that cannot be opened from an empty one, which gives an empty string.
    auto f = env_.open_file(path, OpenOptions{});
    if (!f) return "(none)";
    // The string gets its full length first, because the read fills its storage directly.
    std::string out(static_cast<size_t>(f.value()->size().value()), '\0');
    (void)f.value()->read({reinterpret_cast<uint8_t*>(out.data()), out.size()});
    return out;
  }

  // Types a new item through the record entry, as the record screen does.
  void type_item(RecordSession& s, OpenPanel& p, const std::string& name,
                 int quantity_cents, int group, const std::vector<uint8_t>& note) {
    // This comes before the setters, which write into the working record. Field 1 is left alone:
    // its automatic number starts at 100, so the second item typed into a new database is 101.
    s.entry().start_new(p, false);
    const PanelDefinition& d = p.definition;
    set_field_text(*d.field(2), p.state.working, name);
    // The amount is given in hundredths: 1250 with two decimals is 12.50.
    set_field_decimal(*d.field(3), p.state.working,
                      decimal_from_int32(quantity_cents, 2));
    // Field 4 is the key of link 4, so it decides which group's total field 3 is posted into.
    set_field_integer(*d.field(4), p.state.working, group);
    set_field_integer(*d.field(5), p.state.working, 45000);
    // Field 6 holds the number the text store returns, not the text, so the note has to be stored
    // first. With an empty note the field stays as start_new left it.
    if (!note.empty())
      set_field_integer(*d.field(6), p.state.working,
                        s.storage().text_store().store(note));
    ASSERT_TRUE(s.entry().store(p).stored()) << name;
  }

  // The sessions of one test share these files, which is how two of them can act as two stations
  // on one database.
  MemoryEnv env_;
};

// Naming the journal writes root 9 of the structure file: not while
// another station keeps the structure lock.
TEST_F(TransactionExchangeTest, TheJournalIsNamedOrClearedOnlyUnderTheStructureLock) {
  make("/src", kItemsSchema);
  RecordSession s(env_, "/src/DB.STR");
  ASSERT_TRUE(s.opened());
  QuietNotices notices(env_);
  // A second Storage over the same files plays the other station. It has its own registered index
  // file and takes the structure lock through its own lock object.
  Storage other(env_, notices);
  other.files().register_file(kIndexFileNumber, "/src/DB.IND", 0);
  ASSERT_TRUE(other.files().open(kIndexFileNumber).is_ok());
  ASSERT_TRUE(other.locks().lock_structure());
  EXPECT_EQ(TransactionJournal::set_journal_file(env_, s.storage(), "JOURNAL.TRN"),
            JournalSetting::kStructureLocked);
  EXPECT_EQ(file("/src/JOURNAL.TRN"), "(none)") << "nothing made";
  EXPECT_FALSE(TransactionJournal::clear_journal_file(s.storage()));
  // Nothing but the lock changes between the refused call and the same call below, so the lock
  // alone was the reason for the refusal.
  other.locks().unlock_structure();
  ASSERT_EQ(TransactionJournal::set_journal_file(env_, s.storage(), "JOURNAL.TRN"),
            JournalSetting::kSet);
  const NationalSettings national;
  // One journal object is asked before and after the clearing, which shows that the path is not
  // fixed at construction. The plain name given above comes back joined to the database's
  // directory.
  TransactionJournal journal({env_, s.storage(), s.panels(), national, {}, {}});
  EXPECT_EQ(journal.journal_path(), std::optional<std::string>("/src/JOURNAL.TRN"));
  EXPECT_TRUE(TransactionJournal::clear_journal_file(s.storage()));
  EXPECT_EQ(journal.journal_path(), std::nullopt);
}

TEST_F(TransactionExchangeTest, JournalAppliedToAnEmptyCopyGivesTheSameRecords) {
  // Both copies start with groups 1 and 2 from the schema, so the journal only has to carry the
  // items.
  make("/src", kItemsSchema);
  make("/dst", kItemsSchema);
  {
    // The inner block ends this session before the journal is read and applied.
    RecordSession s(env_, "/src/DB.STR");
    ASSERT_TRUE(s.opened());
    // The journal is named before the first item is stored; otherwise the early creations would be
    // absent and the copy could not match.
    ASSERT_EQ(TransactionJournal::set_journal_file(env_, s.storage(), "JOURNAL.TRN"),
              JournalSetting::kSet);
    OpenPanels::Pushed pushed(s.open(), s.panels().existing(2));
    OpenPanel& p = pushed.panel();
    // The quotes and the line break make the journal carry a long text that needs escaping.
    const std::vector<uint8_t> note =
        ContentWriter().text("say \"hi\"").line_break().text("second line").finish();
    type_item(s, p, "Hammer", 1250, 1, note);
    type_item(s, p, "Saw", 300, 2, {});
    type_item(s, p, "Spade", 75, 1, {});
    // Saw renamed and moved to group 1, found through the name index: the
    // key the change carries is the one the record had.
    p.state.current_index = 2;
    // The state's current index and the index selected in the index set are separate settings, and
    // both have to name index 2.
    p.indexes->select(2);
    p.state.record = 2;
    p.state.working = p.file->read(2);
    // The copy is taken before the setters below run, so unedited keeps "Saw" and group 2 while
    // working receives the new values.
    p.state.unedited = p.state.working;
    p.state.mode = RecordMode::kEditing;
    set_field_text(*p.definition.field(2), p.state.working, "Bow saw");
    set_field_integer(*p.definition.field(4), p.state.working, 1);
    // Only fields marked here go into the change: the journal line checked below has *2 and *4 and
    // no other values.
    p.state.modified.set(2);
    p.state.modified.set(4);
    ASSERT_TRUE(s.entry().store(p).stored());
    // Hammer deleted: Spade moves into its slot.
    p.state.record = 1;
    // The working record was last filled for the saw, so record 1 is read afresh before it is
    // removed.
    p.state.working = p.file->read(1);
    p.state.mode = RecordMode::kViewing;
    ASSERT_TRUE(s.entry().remove(p).stored());
  }
  const std::string journal = file("/src/JOURNAL.TRN");
  EXPECT_NE(journal.find("#E: "), std::string::npos) << journal;
  // Read from the left: panel 2, index 2, then its key fields in index order, name "Saw" and
  // number 101, closed by ++. The new values follow, closed by **. The header's own text is left
  // out of the comparison.
  EXPECT_NE(journal.find("=2=2+2\"Saw\"+1\"101\"++\r\n*2\"Bow saw\"*4\"1\"**\r\n"),
            std::string::npos)
      << journal;
  EXPECT_NE(journal.find("#D: "), std::string::npos);

  const ApplyResult result = apply("/dst", journal);
  EXPECT_TRUE(result.all_applied())
      << (result.rejected.empty() ? "" : result.rejected[0].reason);
  // Three creations, one change and one deletion.
  EXPECT_EQ(result.applied, 5);
  EXPECT_FALSE(env_.file_exists("/dst/ZQ{LOG}.PRB"));
  // Panel 1 is compared too, though only items were entered: its totals come from posting. Group 1
  // gets 12.50 and 0.75, then 3.00 with the saw moved from group 2, and loses 12.50 with the
  // hammer, leaving 3.75.
  for (int panel : {1, 2}) EXPECT_EQ(dump("/dst", panel), dump("/src", panel)) << panel;
  // The totals the items posted: 3.75 in group 1, nothing in group 2.
  EXPECT_NE(dump("/dst", 1).find("3.75"), std::string::npos) << dump("/dst", 1);
  EXPECT_TRUE(sound("/dst"));
}

TEST_F(TransactionExchangeTest,
       ExportAppliedToAnEmptyCopyGivesTheSameRecordsAndTotals) {
  const std::string schema = testing::demo_schema_source();
  make("/src", schema);
  std::string empty;
  std::istringstream lines(schema);
  // Dropping the lines that begin with "record " leaves the same panels without their records.
  // getline strips the line end, so it is put back.
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("record ", 0) != 0) empty += line + "\n";
  }
  make("/dst", empty);
  const std::string exported =
      zqtool({"export", "/src/DB.STR", "all", "--format", "transactions"});
  // A failed export would begin with "status " and stop the test here, before its error text is
  // applied as transactions.
  ASSERT_EQ(exported.rfind("#C: ", 0), 0u) << exported;
  const ApplyResult result = apply("/dst", exported);
  EXPECT_TRUE(result.all_applied())
      << (result.rejected.empty() ? "" : result.rejected[0].reason);
  for (int panel : {1, 2, 3, 4})
    EXPECT_EQ(dump("/dst", panel), dump("/src", panel)) << panel;
  EXPECT_TRUE(sound("/dst"));
  // Applied again, every record is there already: each one refused by
  // its key, nothing stored twice.
  const ApplyResult again = apply("/dst", exported);
  EXPECT_EQ(again.applied, 0);
  // The first run refused nothing, so its applied count is the number of transactions in the
  // export.
  EXPECT_EQ(again.rejected.size(), static_cast<size_t>(result.applied));
  for (int panel : {1, 2, 3, 4})
    EXPECT_EQ(dump("/dst", panel), dump("/src", panel)) << panel;
}

TEST_F(TransactionExchangeTest,
       RefusedTransactionsGoToTheLogByteForByteWithTheirReasons) {
  make("/db", testing::demo_schema_source());
  // The cases run in order against one database. The change to 9999 appears twice on purpose: both
  // copies must reach the log.
  const struct {
    std::string transaction;
    std::string reason;  // empty: applied
  } cases[] = {
      {"#C: \r\n=1=*2\"New Ltd\"*4\"Leeds\"**\r\n", ""},
      {"#E: \r\n=1=1+1\"9999\"++\r\n*4\"York\"**\r\n",
       "no record with that key in index 1"},
      {"#E: \r\n=1=1+1\"9999\"++\r\n*4\"York\"**\r\n",
       "no record with that key in index 1"},
      {"#C: \r\n=1=*1\"1001\"*2\"Twin Ltd\"**\r\n",
       "another record has the same key in index 1"},
      {"#C: \r\n=1=*2\"Odd Ltd\"*7\"lots\"**\r\n", "field 7: not a number"},
      {"#C: \r\n=1=*2\"Rich Ltd\"*7\"200000\"**\r\n", "field 7 fails its check"},
      {"#C: \r\n=1=*4\"Nameless\"**\r\n", "required field 2 is empty"},
      {"#C: \r\n=1=*2\"Long Ltd\"*5\"0123456789 0123456789 0123\"**\r\n",
       "field 5: text too long"},
      {"#C: \r\n=1=*2\"Bad Date Ltd\"*6\"2026/2/30\"**\r\n", "field 6: no such date"},
      {"#D: \r\n=2=1+1\"NONE\"++\r\n", "no record with that key in index 1"},
      {"#E: \r\n=1=1+1\"1001\"++\r\n*4\"Fareham\"**\r\n", ""},
      {"#R: \r\n=1=\r\n", "cannot run reports"},
      {"#D: \r\n=1=1+1\"1003\"++\r\n", ""},
  };
  std::string input, expected_log;
  std::vector<std::string> expected_reasons;
  for (const auto& c : cases) {
    // input grows only after this test, so it is empty just for the first case. The first refused
    // case is the second one: its piece of the log starts with the line end left by "New Ltd" and
    // stops at its own **.
    if (!c.reason.empty()) {
      // From the end of the transaction before (the line end it left) to
      // the last item of this one.
      expected_log += (input.empty() ? "" : "\r\n") +
                      c.transaction.substr(0, c.transaction.size() - 2);
      expected_reasons.push_back(c.reason);
    }
    input += c.transaction;
  }
  // A panel the database does not have ends the run, unlogged; what
  // follows is not applied.
  input += "#C: \r\n=77=*1\"x\"**\r\n#C: \r\n=1=*2\"After Ltd\"**\r\n";
  // Although it is not logged, the transaction still counts as a rejection, and its reason comes
  // last.
  expected_reasons.push_back("no panel 77");

  const ApplyResult result = apply("/db", input);
  // These are the three cases with an empty reason: the creation of New Ltd, the change of 1001
  // and the deletion of 1003.
  EXPECT_EQ(result.applied, 3);
  std::vector<std::string> reasons;
  for (const Rejection& r : result.rejected) reasons.push_back(r.reason);
  EXPECT_EQ(reasons, expected_reasons);
  EXPECT_EQ(result.ended_why, "no panel 77");
  // The pieces leave off their last line end, so the log closes with one more.
  EXPECT_EQ(file("/db/ZQ{LOG}.PRB"), expected_log + "\r\n");
  const std::string customers = dump("/db", 1);
  EXPECT_NE(customers.find("New Ltd"), std::string::npos) << customers;
  EXPECT_NE(customers.find("Fareham"), std::string::npos) << customers;
  EXPECT_EQ(customers.find("Baker & Sons"), std::string::npos) << customers;
  EXPECT_EQ(customers.find("After Ltd"), std::string::npos) << customers;
  EXPECT_TRUE(sound("/db"));
}

TEST_F(TransactionExchangeTest, ACarriedNumberMovesTheCounterPastIt) {
  make("/db", testing::demo_schema_source());
  // The counter stands at 1004; lines ending in LF alone read the same.
  EXPECT_TRUE(apply("/db", "#C: \n=1=*1\"1500\"*2\"Far Ltd\"**\n").all_applied());
  RecordSession s(env_, "/db/DB.STR");
  const PanelDefinition customers = s.panels().existing(1);
  const std::optional<PackedDecimal> counter =
      auto_number_counter(customers, *customers.field(1));
  // The counter is optional, and the next line dereferences it.
  ASSERT_TRUE(counter);
  // The counter holds the next number to give, one past the 1500 carried in.
  EXPECT_EQ(decimal_to_int32(*counter), 1501);
  // A number below the counter leaves it.
  EXPECT_TRUE(apply("/db", "#C: \r\n=1=*1\"1200\"*2\"Near Ltd\"**\r\n").all_applied());
  // customers is a copy made before the second run, so the counter is read again through a new
  // session.
  RecordSession again(env_, "/db/DB.STR");
  const PanelDefinition after = again.panels().existing(1);
  EXPECT_EQ(decimal_to_int32(*auto_number_counter(after, *after.field(1))), 1501);
}

// Stops after `limit` transactions, as Esc between transactions does.
class StoppingProgress final : public ApplyProgress {
 public:
  explicit StoppingProgress(size_t limit) : limit_(limit) {}
  void transaction(const std::string& header, uint64_t) override {
    headers.push_back(header);
  }
  // With a limit of 2 this is false after the first header and true after the second, so the third
  // transaction is not begun.
  bool stop_requested() override { return headers.size() >= limit_; }
  std::vector<std::string> headers;

 private:
  size_t limit_;
};

TEST_F(TransactionExchangeTest, TheRunStopsWhenAskedAndAtATypeItDoesNotKnow) {
  make("/db", testing::demo_schema_source());
  const std::string three =
      "#C: a\r\n=2=*1\"A-1\"*2\"One\"**\r\n#C: b\r\n=2=*1\"A-2\"*2\"Two\"**\r\n"
      "#C: c\r\n=2=*1\"A-3\"*2\"Three\"**\r\n";
  {
    // apply() has no way to pass a progress object, so the session and options are set up here.
    // The block closes the session before the dump.
    RecordSession session(env_, "/db/DB.STR");
    ApplyTarget target = session.target();
    StoppingProgress progress(2);
    ApplyOptions options;
    options.log_path = "/db/ZQ{LOG}.PRB";
    options.progress = &progress;
    const ApplyResult result = apply_transactions(target, bytes(three), options);
    EXPECT_TRUE(result.stopped);
    // Being stopped is enough to make this false, even though both transactions reached were
    // stored.
    EXPECT_FALSE(result.all_applied());
    EXPECT_EQ(result.applied, 2);
    EXPECT_EQ(progress.headers, (std::vector<std::string>{"#C: a", "#C: b"}));
  }
  EXPECT_EQ(dump("/db", 2).find("Three"), std::string::npos);
  // An unknown type is logged and ends the run.
  const ApplyResult unknown = apply("/db", "#X: what\r\n" + three);
  // A-1 and A-2 are already stored and would be refused by key, but A-3 is not. A count of 0
  // therefore shows that the run ended at the unknown type.
  EXPECT_EQ(unknown.applied, 0);
  EXPECT_EQ(unknown.ended_why, "unknown transaction type X");
  EXPECT_EQ(file("/db/ZQ{LOG}.PRB"), "#X: what\r\n");
}

TEST_F(TransactionExchangeTest, AnEmptyFileChangesNothingAndMakesNoLog) {
  make("/db", testing::demo_schema_source());
  const std::string before = dump("/db", 1);
  const ApplyResult result = apply("/db", "");
  // With no transactions at all the run still counts as fully applied.
  EXPECT_TRUE(result.all_applied());
  EXPECT_EQ(result.applied, 0);
  EXPECT_FALSE(env_.file_exists("/db/ZQ{LOG}.PRB"));
  EXPECT_EQ(dump("/db", 1), before);
}

TEST_F(TransactionExchangeTest, WriterGivesTheFormatByteForByte) {
  // The two indexes have different key fields, so the key written shows which index the writer was
  // given.
  make("/db", R"(panel 3 PEOPLE.DAT
text
 {1} {2}
 {3}
end
field 1 A20
field 2 G-ZZZ9.99
field 3 A40A3
index 1 keys 2
index 2 keys 1
)");
  RecordSession s(env_, "/db/DB.STR");
  const PanelDefinition d = s.panels().existing(3);
  std::vector<uint8_t> record = empty_record(d);
  set_field_text(*d.field(1), record, "Smith");
  set_field_decimal(*d.field(2), record, decimal_parse("12.5"));
  TransactionWriter writer(s.storage(), s.national());
  // A creation lists the empty long text too, as *3"". The 12.5 is written without padding to the
  // field's two decimals.
  EXPECT_EQ(writer.created(d, record, "7"),
            "#C: 7\r\n=3=*1\"Smith\"*2\"12.5\"*3\"\"**\r\n");
  // Index 2 is keyed on field 1, hence +1"Smith". An empty stamp still leaves the space after the
  // colon.
  EXPECT_EQ(writer.deleted(d, 2, record, ""), "#D: \r\n=3=2+1\"Smith\"++\r\n");
  // The quote must come out doubled and the tab as "\I, in the key as well as in the value.
  set_field_text(*d.field(1), record, "a\"b\tc");
  set_field_integer(
      *d.field(3), record,
      s.storage().text_store().store(
          ContentWriter().text("first").line_break().text("second").finish()));
  // The bits are numbered as the fields are, from 1. Field 2 is not marked, so its 12.5 is missing
  // from the change.
  std::bitset<256> changed;
  changed.set(1);
  changed.set(3);
  EXPECT_EQ(writer.changed(d, 2, record, record, changed, "2026/12/5 9:7:30 ANN"),
            "#E: 2026/12/5 9:7:30 ANN\r\n=3=2+1\"a\"\"b\"\\Ic\"++\r\n"
            "*1\"a\"\"b\"\\Ic\"*3\"first\"\r\n CR \"second\"\r\n**\r\n");
}

}  // namespace
}  // namespace zq
