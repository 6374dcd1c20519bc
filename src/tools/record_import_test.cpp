// Records imported from delimited and merge files into a database through
// the record entry, with the rejects file checked.

#include "exchange/record_import.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/memory_env.h"
#include "records/field_value.h"
#include "reports/escaped_text.h"
#include "storage/content_stream.h"
#include "tools/record_session.h"
#include "tools/tool_commands.h"
#include "tools/tools_test_util.h"

namespace zq {
namespace {

// Items numbered automatically (index 1), found by name too (index 2);
// a name in capitals, required; an amount, a date, a derived field and a
// long text.
constexpr char kSchema[] = R"(panel 1 ITEMS.DAT
text
 {1} {2} {3} {4} {5}
 {6}
end
field 1 G99999 autonumber 100
field 2 U8 required
field 3 G-ZZZ9.99
field 4 DMDYZ9/99/99
field 5 G-ZZZ9.99 derived calc "{3} * 2"
field 6 A40A3
index 1 keys 1
index 2 keys 2 1
)";

std::span<const uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

ImportFormat delimited(char separator_1, char separator_2) {
  return {ImportFormat::kDelimited, static_cast<uint8_t>(separator_1),
          static_cast<uint8_t>(separator_2)};
}

class RecordImportTest : public ::testing::Test {
 protected:
  void make(const std::string& dir) {
    ASSERT_TRUE(env_.create_directory(dir));
    create_database(env_, parse_schema(kSchema), dir + "/DB.STR",
                    testing::test_defaults(env_));
  }

  // Runs the tool in this process and folds exit status, output and error text into one string, so
  // a single comparison covers all three. Error text comes after the output whatever order they
  // were written in.
  std::string zqtool(std::vector<std::string> args) {
    std::ostringstream out, err;
    ToolContext context{env_, out, err};
    const int status = run_zqtool(context, args);
    return "status " + std::to_string(status) + ": " + out.str() + err.str();
  }
  // The records through their pictures, one line each, without the header.
  std::string dump(const std::string& dir) {
    std::ostringstream out, err;
    ToolContext context{env_, out, err};
    EXPECT_EQ(
        run_zqtool(context, std::vector<std::string>{"dump", dir + "/DB.STR", "1"}), 0)
        << err.str();
    const std::string all = out.str();
    // Without a line break find gives npos, and npos + 1 is 0, so the whole output is kept.
    return all.substr(all.find('\n') + 1);
  }
  ::testing::AssertionResult sound(const std::string& dir) {
    const std::string said = zqtool({"check", dir + "/DB.STR"});
    if (said == "status 0: " + dir + "/DB.STR: no problems found\n")
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << said;
  }
  // The marker for a file that cannot be opened differs from the empty string of an empty file, so
  // a test can tell that no rejects file was made.
  std::string file(const std::string& path) {
    auto f = env_.open_file(path, OpenOptions{});
    if (!f) return "(none)";
    std::string out(static_cast<size_t>(f.value()->size().value()), '\0');
    (void)f.value()->read({reinterpret_cast<uint8_t*>(out.data()), out.size()});
    return out;
  }

  ImportResult import(const std::string& dir, const std::string& input,
                      ImportOptions options, int panel = 1) {
    // The session ends with this call, before dump or check open the same files. Its result is
    // tested with EXPECT because ASSERT needs a function returning void.
    RecordSession session(env_, dir + "/DB.STR");
    EXPECT_TRUE(session.opened()) << session.why();
    ApplyTarget target = session.target();
    if (options.rejects_path.empty()) options.rejects_path = dir + "/REJECTS.TXT";
    return import_records(target, panel, bytes(input), options);
  }

  MemoryEnv env_;
};

// Each case imports the seed, then its own input, and compares counts, records, rejects file and
// the tool's check. The seed gives the key cases something to meet and takes record number 1,
// which is why expected new records start at 2.
TEST_F(RecordImportTest, TableOfFiles) {
  // Every case starts from a database holding item 1 "SEED".
  const std::string seed = "1,seed,5,01/02/03,,\r\n";
  struct Case {
    const char* what;
    std::string input;
    ImportFormat format = ImportFormat::csv();
    ImportMode mode = ImportMode::kAddAll;
    int index = 1;
    std::vector<int> field_order = {};
    std::string records;  // after the seed's line
    std::string rejects;
    ImportCounts counts;
  };
  const std::string seed_line = "1\t00001\tSEED\t    5.00\t 1/02/03\t\n";
  // In the first case the unquoted d\e keeps its backslash, while inside quotes \" and \n are
  // decoded to a quote and a line break; dump prints that break as \n again. The fifth column,
  // 999, belongs to the derived field and leaves no trace. Where the number is left empty the
  // counter supplies 100, the start given in the schema. In the fourth case four lines fail for
  // four reasons and the good fifth one is still stored.
  const Case cases[] = {
      {"quoted and unquoted values, upper-cased, derived column dropped",
       "7,\"ab,c\",1.5,12/31/99,999,plain\r\n8,d\\e,-2,,,\"x\\\"y\\nz\"\r\n",
       ImportFormat::csv(),
       ImportMode::kAddAll,
       1,
       {},
       "2\t00007\tAB,C\t    1.50\t12/31/99\tplain\n"
       "3\t00008\tD\\E\t   -2.00\t 0/00/00\tx\"y\\nz\n",
       "",
       {2, 0, 0}},
      {"separators of kind 5",
       "9;semi;3|rest\n10;colon;4|\n",
       delimited(';', '|'),
       ImportMode::kAddAll,
       1,
       {},
       "2\t00009\tSEMI\t    3.00\t 0/00/00\t\n3\t00010\tCOLON\t    4.00\t 0/00/00\t\n",
       "",
       {2, 0, 0}},
      {"empty fields: the number gets the counter, the rest stays empty",
       ",e,,,,\r\n",
       ImportFormat::csv(),
       ImportMode::kAddAll,
       1,
       {},
       "2\t00100\tE\t    0.00\t 0/00/00\t\n",
       "",
       {1, 0, 0}},
      {"too long, bad number, bad date, empty required: rejected unchanged",
       "11,ninechars,1,,\r\n12,x,1x5,,\r\n13,y,1,13/45/99\r\n14,,1\r\n15,ok,1\r\n",
       ImportFormat::csv(),
       ImportMode::kAddAll,
       1,
       {},
       "2\t00015\tOK\t    1.00\t 0/00/00\t\n",
       "11,ninechars,1,,\r\n12,x,1x5,,\r\n13,y,1,13/45/99\r\n14,,1\r\n",
       {1, 4, 0}},
      {"a number too large for its field is rejected",
       "16,big,123456,\r\n",
       ImportFormat::csv(),
       ImportMode::kAddAll,
       1,
       {},
       "",
       "16,big,123456,\r\n",
       {0, 1, 0}},
      {"no final line break",
       "17,last,2",
       ImportFormat::csv(),
       ImportMode::kAddAll,
       1,
       {},
       "2\t00017\tLAST\t    2.00\t 0/00/00\t\n",
       "",
       {1, 0, 0}},
      {"mode 0: a key present is a duplicate, rejected",
       "1,again,9\r\n",
       ImportFormat::csv(),
       ImportMode::kAddAll,
       1,
       {},
       "",
       "1,again,9\r\n",
       {0, 1, 0}},
      {"mode 1: a key present is skipped and counted as found",
       "1,again,9\r\n18,new,1\r\n",
       ImportFormat::csv(),
       ImportMode::kNewKeysOnly,
       1,
       {},
       "2\t00018\tNEW\t    1.00\t 0/00/00\t\n",
       "",
       {1, 0, 1}},
      {"mode 2: a key present is updated, a new one added",
       "1,again,9\r\n18,new,1\r\n",
       ImportFormat::csv(),
       ImportMode::kUpdate,
       1,
       {},
       "2\t00018\tNEW\t    1.00\t 0/00/00\t\n",
       "",
       {1, 0, 1}},
      {"mode 2 by the second index with a field order: only listed fields change",
       "7.25,ignored,seed,1\r\n",
       ImportFormat::csv(),
       ImportMode::kUpdate,
       2,
       {3, 255, 2, 1},
       "",
       "",
       {0, 0, 1}},
      {"field order 3, 255, 1: columns to fields 3 and 1, the middle skipped",
       "2.5,skipped,19,name\r\n",
       ImportFormat::csv(),
       ImportMode::kAddAll,
       1,
       {3, 255, 1, 2},
       "2\t00019\tNAME\t    2.50\t 0/00/00\t\n",
       "",
       {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The distance from the array's start is the case number, so each case gets a directory and a
    // database of its own.
    const std::string dir = "/db" + std::to_string(&c - cases);
    make(dir);
    ImportOptions seeding;
    ASSERT_EQ(import(dir, seed, seeding).counts.added, 1);
    ImportOptions options;
    options.format = c.format;
    options.mode = c.mode;
    options.index = c.index;
    options.field_order = c.field_order;
    const ImportResult r = import(dir, c.input, options);
    EXPECT_EQ(r.counts.added, c.counts.added);
    EXPECT_EQ(r.counts.rejected, c.counts.rejected);
    EXPECT_EQ(r.counts.found, c.counts.found);
    EXPECT_TRUE(r.ended_why.empty()) << r.ended_why;
    std::string expected_seed = seed_line;
    // Without a field order an update also writes columns the line lacks: 1,again,9 has no date,
    // so the seed's 1/02/03 becomes 0/00/00.
    if (c.mode == ImportMode::kUpdate && c.index == 1)
      expected_seed = "1\t00001\tAGAIN\t    9.00\t 0/00/00\t\n";
    // With the order 3, 255, 2, 1 the record is found by the name seed, 7.25 goes into field 3 and
    // the column for 255 is skipped. Field 4 is not listed, so the date 1/02/03 survives.
    if (c.mode == ImportMode::kUpdate && c.index == 2)
      expected_seed = "1\t00001\tSEED\t    7.25\t 1/02/03\t\n";
    EXPECT_EQ(dump(dir), expected_seed + c.records);
    // A run that rejects nothing must not leave a rejects file at all.
    EXPECT_EQ(file(dir + "/REJECTS.TXT"), c.rejects.empty() ? "(none)" : c.rejects);
    EXPECT_TRUE(sound(dir));
  }
}

// Writes records in the quoted form of the report's escaped text (the
// output letter Q): texts and long texts quoted, numbers and dates through their
// pictures, a comma after each field but the last, CR LF after each record.
class Kind5Writer : public EscapedSink {
 public:
  void emit(uint8_t c) override { out += static_cast<char>(c); }
  void end_line() override { out += "\r\n"; }
  bool translation_on() const override { return false; }
  void set_translation_on(bool) override {}

  void record(RecordSession& s, const PanelDefinition& panel,
              std::span<const uint8_t> record) {
    EscapedText escaped(*this, 'u');
    bool first = true;
    for (const FieldEntry& f : panel.fields()) {
      // The comma is written before a derived field is passed over, so its empty column still
      // counts and field 6 stays the sixth.
      if (!first) out += ',';
      first = false;
      // A derived field's column stays empty: the import drops it.
      if (!f.is_stored()) continue;
      if (f.is_long_text()) {
        // The record holds only a pointer to a long text; 0 means there is none, which goes out as
        // nullopt rather than as an empty text.
        const int64_t pointer = field_integer(f, record);
        std::optional<std::vector<uint8_t>> text;
        if (pointer != 0) {
          const ObjectBuffer object =
              s.storage().text_store().read(static_cast<uint32_t>(pointer));
          text.emplace(object.data().begin(), object.data().end());
        }
        escaped.quoted_long_text(text ? std::optional<std::span<const uint8_t>>(*text)
                                      : std::nullopt);
      } else if (f.storage_class() == kTextClass) {
        std::string text = field_display_text(panel, f, record, s.national());
        // The padding is cut off. A field of blanks only gives npos, and npos + 1 erases from the
        // start, leaving an empty quoted string.
        text.erase(text.find_last_not_of(' ') + 1);
        escaped.quoted_string(bytes(text));
      } else {
        out += field_display_text(panel, f, record, s.national());
      }
    }
    end_line();
  }

  std::string out;
};

// Types three records into /a through the record entry, writes them out in the quoted form,
// imports that into an empty /b and expects equal dumps. The samples hold what quoting must
// survive: quotes, commas, a backslash and a line break.
TEST_F(RecordImportTest, QuotedFormImportedIntoAnEmptyCopyGivesTheSameRecords) {
  make("/a");
  make("/b");
  std::string file5;
  {
    RecordSession s(env_, "/a/DB.STR");
    ASSERT_TRUE(s.opened()) << s.why();
    // The current panel, as the record screen makes it: a store that moves
    // its counters keeps the current panel's data file open.
    s.panels().select(1);
    OpenPanels::Pushed pushed(s.open(), s.panels().existing(1));
    OpenPanel& p = pushed.panel();
    // cents is scaled by two digits, so -275 is stored as -2.75. The day 0 leaves the date empty,
    // and the third name is replaced further down because field 2 is required.
    const struct {
      const char* name;
      int cents;
      uint32_t day;
      const char* note;
    } typed[] = {{"PLAIN", 150, 36000, ""},
                 {"Q\"U,O", -275, 0, "line one\nline \"two\", \\ three"},
                 {"", 0, 45000, "x"}};
    for (const auto& t : typed) {
      s.entry().start_new(p, false);
      const PanelDefinition& d = p.definition;
      set_field_text(*d.field(2), p.state.working, t.name[0] ? t.name : "EMPTYNM");
      set_field_decimal(*d.field(3), p.state.working, decimal_from_int32(t.cents, 2));
      set_field_integer(*d.field(4), p.state.working, t.day);
      if (t.note[0]) {
        ContentWriter w;
        std::string_view note = t.note;
        const size_t nl = note.find('\n');
        if (nl == std::string_view::npos) {
          w.text(note);
        } else {
          w.text(note.substr(0, nl)).line_break().text(note.substr(nl + 1));
        }
        // The text is stored first, since the record can only hold the pointer that store returns.
        set_field_integer(*d.field(6), p.state.working,
                          s.storage().text_store().store(w.finish()));
      }
      ASSERT_TRUE(s.entry().store(p).stored()) << t.name;
    }
    Kind5Writer writer;
    // Writing in record number order makes the import number the copies alike, which the
    // comparison of dumps relies on.
    for (uint32_t n = 1; n <= p.file->count(); ++n)
      writer.record(s, p.definition, p.file->read(n));
    file5 = writer.out;
  }
  ImportOptions options;
  const ImportResult r = import("/b", file5, options);
  EXPECT_EQ(r.counts.added, 3);
  EXPECT_EQ(r.counts.rejected, 0) << (r.rejected.empty() ? "" : r.rejected[0].reason);
  EXPECT_EQ(dump("/b"), dump("/a")) << file5;
  EXPECT_TRUE(sound("/b"));
}

TEST_F(RecordImportTest, AReportOfKind5ImportedIntoAnEmptyCopyGivesTheSameRecords) {
  // The report writes every field (the derived one too, which the import
  // drops), texts quoted, "," between values and a line end after each
  // record.
  const std::string schema =
      std::string(kSchema) +
      "report 1 \"out\" kind 5 file \"OUT.TXT\" separators , \" \"\n";
  for (const std::string dir : {"/a", "/b"}) {
    ASSERT_TRUE(env_.create_directory(dir));
    create_database(env_, parse_schema(schema), dir + "/DB.STR",
                    testing::test_defaults(env_));
  }
  ImportOptions options;
  // The second line has no number and takes one from the counter. The report writes that number
  // out, so the copy stores it as given and does not draw its own. The third line fails on the
  // required name.
  const ImportResult typed = import(
      "/a", "7,\"q\\\"u,o\\\\\",-2.75,12/31/99,,a note\r\n,plain,1.5,,,\r\n,,0,,,\r\n",
      options);
  ASSERT_EQ(typed.counts.added, 2) << "the third has no name";
  EXPECT_EQ(zqtool({"report", "/a/DB.STR", "1", "1", "-o", "/a/OUT.TXT"}),
            "status 0: ");
  const ImportResult r = import("/b", file("/a/OUT.TXT"), options);
  EXPECT_EQ(r.counts.added, 2);
  EXPECT_EQ(r.counts.rejected, 0) << (r.rejected.empty() ? "" : r.rejected[0].reason);
  EXPECT_EQ(dump("/b"), dump("/a")) << file("/a/OUT.TXT");
  EXPECT_TRUE(sound("/b"));
}

TEST_F(RecordImportTest, MergeFileWithCommittedGroupsAndAStop) {
  make("/m");
  // Stops after the second record: both are stored, committed in groups.
  struct StopAfterTwo : ImportProgress {
    ImportCounts last;
    void counts(const ImportCounts& c) override { last = c; }
    // Rejected records count towards the stop as well. The third record of the input, 23, is
    // therefore not stored.
    bool stop_requested() override { return last.added + last.rejected >= 2; }
  } progress;
  ImportOptions options;
  options.format = ImportFormat::merge();
  options.records_per_commit = 2;
  options.progress = &progress;
  // Byte 0x12 ends each field and 0x05 each record, with CR LF, LF or nothing after it. The tab in
  // the name becomes a blank and the form feed in the long text a line break. The literals are
  // split where a digit or the letter a follows, since a hex escape would swallow it.
  const ImportResult r = import("/m",
                                "21\x12tab\tbed\x12"
                                "1\x12\x12\x12"
                                "a\fb\x12\x05\r\n22\x12x\x12\x05\n23\x12y\x12\x05",
                                options);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.counts.added, 2);
  EXPECT_EQ(dump("/m"),
            "1\t00021\tTAB BED\t    1.00\t 0/00/00\ta\\nb\n"
            "2\t00022\tX\t    0.00\t 0/00/00\t\n");
  EXPECT_TRUE(sound("/m"));
}

TEST_F(RecordImportTest, ZqtoolImport) {
  make("/t");
  ASSERT_TRUE(env_.create_directory("/in"));
  {
    OpenOptions o;
    o.access = Access::kReadWrite;
    o.disposition = Disposition::kOpenOrCreate;
    auto f = env_.open_file("/in/items.txt", o);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f.value()->write(bytes("31;one|\n32;two|\n31;dup|\n")));
  }
  // The two lines before the third take 8 bytes each, which puts the rejected one at byte 16. Its
  // key 31 was stored by the first line of the same run, and one rejection is enough for status 1.
  EXPECT_EQ(zqtool({"import", "/t/DB.STR", "1", "/in/items.txt", "--separators", ";|",
                    "--rejects", "/in/rej.txt"}),
            "status 1: added 2, rejected 1, found by key 0\n"
            "rejected at byte 16: another record has the same key in index 1\n");
  EXPECT_EQ(file("/in/rej.txt"), "31;dup|\n");
  // With --update the same file finds a key three times, as both lines with 31 meet record 1; the
  // later one wins, so its name ends as DUP.
  EXPECT_EQ(zqtool({"import", "/t/DB.STR", "1", "/in/items.txt", "--separators", ";|",
                    "--update", "--fields", "1,2"}),
            "status 0: added 0, rejected 0, found by key 3\n");
  EXPECT_EQ(
      dump("/t"),
      "1\t00031\tDUP\t    0.00\t 0/00/00\t\n2\t00032\tTWO\t    0.00\t 0/00/00\t\n");
  EXPECT_EQ(zqtool({"import", "/t/DB.STR", "1", "/in/none.txt"}),
            "status 1: zqtool: cannot read /in/none.txt\n");
  // The comparison stops after the 16 characters that end with the word usage and its colon,
  // leaving the help text free to change.
  EXPECT_EQ(zqtool({"import", "/t/DB.STR", "1", "/in/items.txt", "--format", "xml"})
                .substr(0, 16),
            "status 2: usage:");
}

}  // namespace
}  // namespace zq
