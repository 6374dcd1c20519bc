// The destinations of a report run on the real file system and a real
// printer pipe: what each destination receives, the open errors, a full
// disk, a printer that fails, a stop by the user and the messages that
// close the run.

#include "reports/report_destinations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <tuple>

#include "console/recording_texts_test_util.h"
#include "console/screen_text.h"
#include "console/status_line.h"
#include "platform/fault_env.h"
#include "platform/posix_devices.h"
#include "platform/posix_env.h"
#include "testing/fake_console.h"
#include "testing/temp_dir.h"

namespace zq {
namespace {

constexpr KeyWord kEsc = Keyboard::kEscWord;
constexpr KeyWord kAnyKey = 0x3920;  // the space bar

// Binary mode keeps the 13 10 line ends as they are on disk. A file that can't be opened reads as
// an empty string, so a comparison with non-empty text also proves that the file is there.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The real file system and printer ports with their settings given here,
// a fake console.
class TestEnv final : public EnvWrapper {
 public:
  explicit TestEnv(Env& target) : EnvWrapper(target), console_(flag_) {}
  Console& console() override { return console_; }
  BreakFlag& break_flag() override { return flag_; }
  // The test's own entries come first; a name not among them falls through to the wrapped
  // environment.
  std::optional<std::string> get_variable(const std::string& name) override {
    auto it = variables.find(name);
    if (it != variables.end()) return it->second;
    return EnvWrapper::get_variable(name);
  }
  // Handing over *this rather than the wrapped environment lets the port find its device in
  // `variables`, under ZQ_LPT1 for port 1 and ZQ_LPT2 for port 2.
  std::unique_ptr<PrinterPort> open_printer(int port) override {
    return open_posix_printer(*this, port);
  }
  testing::FakeConsole& fake() { return console_; }
  std::map<std::string, std::string> variables;

 private:
  // Declared ahead of console_, which is constructed from it: members are built in the order of
  // their declaration.
  BreakFlag flag_;
  testing::FakeConsole console_;
};

using testing::RecordingTexts;

// One complete sink over a fake console and a temporary database directory. A test pushes the keys
// the run will ask for, drives the sink as a run would, then compares the files, the screen and
// the numbers of the messages shown.
class DestinationsTest : public ::testing::Test {
 protected:
  DestinationsTest() {
    // Entry i holds i, so the translation leaves printer bytes unchanged and the tests can compare
    // them directly.
    for (int i = 0; i < 256; ++i)
      table_[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    output_.set_printer(&printer_);
    messages_.set_source(&texts_);
    // A break noticed during a wait for a key becomes an exception, so a test that pushed too few
    // keys fails instead of hanging.
    check_.set_handler([] { throw std::runtime_error("the keys ran out"); });
  }

  // The other fields keep their defaults: the file is appended to and takes no raw codes, and the
  // run is interactive, so its closing message waits for a key. A test changes what it needs
  // before open().
  ReportRunSettings settings(int destinations,
                             const std::string& file_name = "out.txt") {
    ReportRunSettings s;
    s.destinations = destinations;
    s.file_name = file_name;
    s.database_directory = dir_.path();
    return s;
  }
  testing::FakeConsole& console() { return test_env_.fake(); }
  // The rows of the screen last shown, joined.
  std::string shown() {
    std::string all;
    for (int r = 0; r < Screen::kRows; ++r) all += test_env_.fake().row(r) + "\n";
    return all;
  }

  // The order of these members matters: objects are built from ones declared above them and
  // destroyed in reverse. The sink comes last because it holds references to the others.
  testing::TempDir dir_;
  PosixEnv posix_;
  TestEnv test_env_{posix_};
  // Wraps test_env_, so a disk budget set here limits what the sink can write to its file.
  FaultEnv env_{test_env_};
  Screen screen_{test_env_.console()};
  StatusLine status_{screen_, env_};
  Output output_{screen_, status_, test_env_.console()};
  Windows windows_{screen_, output_, status_};
  BreakCheck check_{test_env_.break_flag()};
  Keyboard keyboard_{test_env_.console(), screen_, status_, output_, check_};
  ScreenText text_{screen_};
  Messages messages_{screen_, windows_, keyboard_, text_};
  Dialogs dialogs_{screen_, windows_, keyboard_, messages_};
  RecordingTexts texts_;
  std::array<uint8_t, 256> table_{};
  PrinterChannel printer_{
      {env_, test_env_.console(), screen_, windows_, output_, table_}};
  ReportDestinations sink_{
      {env_, screen_, windows_, keyboard_, messages_, dialogs_, output_, printer_}};
};

TEST_F(DestinationsTest, EachDestinationReceivesItsOwnBytes) {
  const std::string printed = dir_.file("printed");
  // Port 1, the default of the settings, becomes a pipe that appends to a file, where the
  // printer's bytes can be read back.
  test_env_.variables["ZQ_LPT1"] = "|cat >> " + printed;
  ReportRunSettings s = settings(kReportScreen | kReportFile | kReportPrinter);
  s.overwrite = true;
  s.raw_file = true;
  ASSERT_TRUE(sink_.open(s));
  sink_.printer_margin(2);
  // Byte 1 sent as plain text reaches the printer bare, gets a 225 in front of it in the raw file
  // and shows as ^A on the screen. Byte 2, sent verbatim further down, goes into the raw file bare
  // as well.
  sink_.text("Ab\x01", ReportText::kPlain);
  sink_.attributes(true, false);
  sink_.text("x", ReportText::kPositioned);
  sink_.attributes(false, true);
  // The literal is split because a hex escape swallows all hex digits that follow it: with the E
  // attached, it would be read as part of the number.
  sink_.raw_bytes(
      "\x1b"
      "E");
  sink_.line_end();
  sink_.form_feed();
  sink_.text("v\x02", ReportText::kVerbatim);
  sink_.line_end();
  sink_.screen_page_separator(false);
  sink_.printer_form_feed();
  // Asked before the Esc is pushed, because stop_requested() reads the waiting keys and would take
  // that Esc for a stop.
  EXPECT_FALSE(sink_.stop_requested());
  console().push_key(kEsc);  // leaves the viewer
  sink_.finish();

  // In order: the two margin blanks, the text up to x, the raw bytes, the line end, 13 12 for
  // form_feed(), the verbatim text with its line end, and a lone 12 for printer_form_feed(). The
  // attributes and the page separator leave nothing here.
  EXPECT_EQ(read_file(printed), std::string("  Ab\x01x\x1b"
                                            "E\r\n\r\fv\x02\r\n\f"));
  // The raw file lacks the margin blanks and the final form feed, and form_feed() gives it 12
  // without the 13 that the printer gets.
  const std::string file = read_file(dir_.file("out.txt"));
  const std::vector<uint8_t> want = {'A', 'b', 225, 1,  225, 157, 142, 3, 'x', 143, 156,
                                     149, 27,  'E', 13, 10,  12,  'v', 2, 13,  10};
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), want);
  // Two written lines and the separator make three; the raw bytes and the form feeds add none.
  ASSERT_EQ(sink_.viewer().line_count(), 3u);
  // ^A takes two cells, so "Ab^A" fills columns 0 to 3 and the bold x stands in column 4, the cell
  // whose attribute is compared below.
  EXPECT_EQ(sink_.viewer().line_text(0), "Ab^Ax");
  EXPECT_EQ(sink_.viewer().line_text(1), "v^B");
  EXPECT_EQ(sink_.viewer().line_text(2), std::string(80, '-'));
  // The screen's text in its display attributes: bold, then underline.
  EXPECT_EQ(screen_.cell(1, 4).attr, screen_.attributes().highlight);
  // The printer is given back.
  EXPECT_EQ(printer_.port(), 0);
  EXPECT_EQ(printer_.status(), 0);
  EXPECT_EQ(output_.routing(), Routing{});
  EXPECT_TRUE(texts_.texts.empty()) << "no closing message after output to the screen";
}

TEST_F(DestinationsTest, APlainFileTakesTheTextAsItStandsAndTheCountIsShown) {
  ASSERT_TRUE(sink_.open(settings(kReportFile)));
  sink_.text("a\x01", ReportText::kPlain);
  // A plain file takes no attribute codes, so this call leaves no trace between the a\x01 and the
  // b.
  sink_.attributes(true, true);
  sink_.text("b", ReportText::kPositioned);
  sink_.line_end();
  sink_.progress(7);
  // Three columns are compared so that anything left behind the digits would show: 7 is followed
  // by two blanks, 12 by one.
  EXPECT_EQ(screen_.row_text(ReportDestinations::kProgressRow)
                .substr(ReportDestinations::kProgressColumn, 3),
            "7  ");
  sink_.progress(12);
  EXPECT_EQ(screen_.row_text(ReportDestinations::kProgressRow)
                .substr(ReportDestinations::kProgressColumn, 3),
            "12 ");
  // Taken by the closing message, which finish() shows because the output did not go to the
  // screen.
  console().push_key(kAnyKey);
  sink_.finish();
  // Split so that the b is not read as a digit of the hex escape, which would turn \x01 and b into
  // the single byte 0x1b.
  EXPECT_EQ(read_file(dir_.file("out.txt")),
            "a\x01"
            "b\r\n");
  EXPECT_EQ(texts_.texts, std::vector<int>{ReportDestinations::kCompletedText});
  EXPECT_EQ(console().keys_left(), 0u);
}

TEST_F(DestinationsTest, AFailedRunIsNeitherCalledCompletedNorViewed) {
  // A key waits each time; the closing message or the viewer would take it.
  console().push_key(kAnyKey);
  // stop_requested() is not called in either run, since it would read the waiting key and the
  // counts below would prove nothing.
  ASSERT_TRUE(sink_.open(settings(kReportFile)));
  sink_.finish(/*failed=*/true);
  EXPECT_TRUE(texts_.texts.empty()) << "no message 114 after a failure";
  EXPECT_EQ(console().keys_left(), 1u);
  // The sink can be opened again once finish() has ended a run; here the second run goes to
  // another destination.
  ASSERT_TRUE(sink_.open(settings(kReportScreen)));
  sink_.text("abc", ReportText::kPlain);
  sink_.finish(/*failed=*/true);
  EXPECT_EQ(console().keys_left(), 1u) << "no viewer";
}

TEST_F(DestinationsTest, ScreenOutputShowsNoCount) {
  // With the screen as a destination, the first line of the report stands in row 1, the row where
  // the count would otherwise go.
  ASSERT_TRUE(sink_.open(settings(kReportScreen)));
  sink_.text("abc", ReportText::kPlain);
  sink_.progress(5);
  EXPECT_EQ(screen_.row_text(1).substr(0, 4), "abc ");
  EXPECT_EQ(screen_.row_text(1).find('5'), std::string::npos);
}

TEST_F(DestinationsTest, InABatchRunTheScreenTextGoesToStandardOutput) {
  // Set ahead of open(), so that the whole run, from its first text on, sees a console that goes
  // through the operating system.
  output_.set_console_via_dos(true);
  ASSERT_TRUE(sink_.open(settings(kReportScreen)));
  sink_.text("one", ReportText::kPlain);
  sink_.line_end();
  sink_.screen_page_separator(true);
  sink_.text("two", ReportText::kPlain);
  sink_.line_end();
  sink_.finish();  // no viewer, no key waited for
  // The separator brings its own 13 10: the run ends two lines, yet the output holds three.
  EXPECT_EQ(console().stdout_text(), "one\r\n" + std::string(80, '-') + "\r\ntwo\r\n");
  EXPECT_EQ(sink_.viewer().line_count(), 0u);
}

TEST_F(DestinationsTest, OpenErrorsShowTheirMessageWithTheName) {
  struct Case {
    std::string name;
    bool overwrite;
    int text;
  };
  // A name that leaves the directory gets 309 whether the file would be overwritten or appended
  // to; the third one enters a, then climbs two levels. For a missing directory the mode picks the
  // message: 157 when creating, 156 when appending.
  const Case cases[] = {
      {"../outside.txt", true, ReportDestinations::kOutsideDirectoryText},
      {"/tmp/absolute.txt", false, ReportDestinations::kOutsideDirectoryText},
      {"a/../../outside.txt", false, ReportDestinations::kOutsideDirectoryText},
      {"missing/out.txt", true, ReportDestinations::kCantCreateText},
      {"missing/out.txt", false, ReportDestinations::kCantOpenText},
  };
  for (const Case& c : cases) {
    texts_.texts.clear();
    ReportRunSettings s = settings(kReportFile, c.name);
    s.overwrite = c.overwrite;
    // The message waits for a key, so each round supplies one, and the last check of the round
    // proves that it was taken.
    console().push_key(kAnyKey);
    EXPECT_FALSE(sink_.open(s)) << c.name;
    EXPECT_EQ(texts_.texts, std::vector<int>{c.text}) << c.name;
    // The recorded message reaches the screen as its number and the name, such as "text 157
    // missing/out.txt", so both are checked together.
    EXPECT_NE(shown().find("text " + std::to_string(c.text) + " " + c.name),
              std::string::npos)
        << shown();
    EXPECT_EQ(console().keys_left(), 0u);
  }
  // The refusal comes before anything is created: no file stands beside the database directory.
  EXPECT_FALSE(std::ifstream(dir_.file("../outside.txt")).good());
}

TEST_F(DestinationsTest, ALinkPlantedUnderTheNameIsNotFollowed) {
  testing::TempDir elsewhere;
  const std::string victim = elsewhere.file("victim");
  { std::ofstream(victim) << "mine"; }
  std::filesystem::create_symlink(victim, dir_.file("out.txt"));
  // Both ways of opening must refuse the link: overwriting would empty the victim, appending would
  // add to it.
  for (bool overwrite : {true, false}) {
    ReportRunSettings s = settings(kReportFile);
    s.overwrite = overwrite;
    console().push_key(kAnyKey);
    EXPECT_FALSE(sink_.open(s));
  }
  // The list is not cleared between the rounds, so it holds the message of the overwriting round
  // first, then that of the appending one.
  EXPECT_EQ(texts_.texts, (std::vector<int>{ReportDestinations::kCantCreateText,
                                            ReportDestinations::kCantOpenText}));
  EXPECT_EQ(read_file(victim), "mine");
}

TEST_F(DestinationsTest, ANameInOtherCaseFindsTheExistingFile) {
  { std::ofstream(dir_.file("OUT.TXT")) << "old\r\n"; }
  // Appends, since overwrite is off, and thus shows that the existing file itself was opened and
  // not a second one created.
  ASSERT_TRUE(sink_.open(settings(kReportFile, "out.txt")));
  sink_.text("new", ReportText::kPlain);
  console().push_key(kAnyKey);
  sink_.finish();
  EXPECT_EQ(read_file(dir_.file("OUT.TXT")), "old\r\nnew");
  // This tells the two names apart only on a file system that distinguishes upper and lower case.
  EXPECT_FALSE(std::ifstream(dir_.file("out.txt")).good());
}

TEST_F(DestinationsTest, AFullDiskBeforeTheRunLeavesTheFileAsItWas) {
  { std::ofstream(dir_.file("out.txt")) << "kept"; }
  // One byte short of a block is already too little for open() to go ahead.
  env_.set_disk_budget(ReportFile::kBlock - 1);
  ReportRunSettings s = settings(kReportFile);
  s.overwrite = true;
  console().push_key(kAnyKey);
  EXPECT_FALSE(sink_.open(s));
  EXPECT_EQ(texts_.screens, std::vector<int>{ReportDestinations::kNoSpaceScreen});
  // Although overwriting was asked for, the old content survives, because the lack of space is
  // found before the file is emptied.
  EXPECT_EQ(read_file(dir_.file("out.txt")), "kept");
}

TEST_F(DestinationsTest, AFullDiskDuringTheRunStopsIt) {
  // The file is written a gathered buffer at a time: the second fills
  // the disk.
  constexpr size_t kGathered = ReportFile::kBlock * ReportFile::kGatheredBlocks;
  // Room for the first gathered buffer and 200 bytes of the second.
  env_.set_disk_budget(kGathered + 200);
  ReportRunSettings s = settings(kReportFile);
  s.overwrite = true;
  ASSERT_TRUE(sink_.open(s));
  console().push_key(kAnyKey);  // for message 96
  // Two full buffers: the first is written whole, the second breaks off after 200 bytes, which
  // gives the file size checked at the end.
  sink_.text(std::string(2 * kGathered, 'z'), ReportText::kPlain);
  // Asked twice to show that the stop lasts while message 96 appears a single time; a second one
  // would find no key.
  EXPECT_TRUE(sink_.stop_requested());
  EXPECT_TRUE(sink_.stop_requested());
  EXPECT_EQ(texts_.screens, std::vector<int>{ReportDestinations::kNoSpaceScreen});
  console().push_key(kAnyKey);  // for message 146
  sink_.finish();
  // No question whether to keep the file: the user did not stop the run.
  EXPECT_EQ(texts_.screens, std::vector<int>{ReportDestinations::kNoSpaceScreen});
  EXPECT_EQ(texts_.texts, std::vector<int>{ReportDestinations::kStoppedText});
  EXPECT_EQ(read_file(dir_.file("out.txt")).size(), kGathered + 200);
}

TEST_F(DestinationsTest, AStoppedRunAsksWhetherToKeepANewFile) {
  struct Case {
    bool overwrite;
    bool existed;
    char answer;  // 0: no question
    bool kept;
    KeyWord stop;
  };
  // The question comes up unless the run appended to a file that already existed, because deleting
  // that file would lose what it held before the run. Replacing an old file still asks, as its
  // former content is gone either way. The answer is taken in upper or lower case, and both Esc
  // and F1 count as a stop by the user.
  const Case cases[] = {
      {true, true, 'Y', true, kEsc},
      {true, false, 'N', false, Keyboard::kF1Word},
      {false, false, 'n', false, kEsc},  // appended to a file that was not there
      {false, true, 0, true, kEsc},      // appended: never deleted
  };
  for (const Case& c : cases) {
    texts_.texts.clear();
    texts_.screens.clear();
    const std::string path = dir_.file("out.txt");
    // Clears away what the previous round left; a failure is ignored because the file may not be
    // there.
    std::remove(path.c_str());
    if (c.existed) std::ofstream(path) << "old";
    ReportRunSettings s = settings(kReportFile);
    s.overwrite = c.overwrite;
    ASSERT_TRUE(sink_.open(s));
    sink_.text("abc", ReportText::kPlain);
    sink_.line_end();
    // A key typed before Esc or F1 does not hide it.
    console().push_key('q');
    console().push_key(c.stop);
    EXPECT_TRUE(sink_.stop_requested());
    // One call reads both the q and the stop key, so neither is left over to answer the question
    // that finish() asks.
    EXPECT_EQ(console().keys_left(), 0u);
    // Keys are taken in the order of the waits: the answer first, if there is a question, then one
    // key for message 146.
    if (c.answer != 0) console().push_key(static_cast<KeyWord>(c.answer));
    console().push_key(kAnyKey);
    sink_.finish();
    EXPECT_EQ(texts_.screens,
              c.answer != 0 ? std::vector<int>{ReportDestinations::kKeepFileScreen}
                            : std::vector<int>{});
    EXPECT_EQ(texts_.texts, std::vector<int>{ReportDestinations::kStoppedText});
    EXPECT_EQ(std::ifstream(path).good(), c.kept) << c.overwrite << c.existed;
    if (c.kept) {
      // Overwriting leaves just the new line, appending puts it behind "old".
      EXPECT_EQ(read_file(path), c.overwrite ? "abc\r\n" : "oldabc\r\n");
    }
    EXPECT_EQ(console().keys_left(), 0u);
  }
}

TEST_F(DestinationsTest, CtrlBreakStopsTheRunAndAsksNothing) {
  // With the screen as a destination and a newly created file, both the viewer and the question
  // about the file could have waited for a key.
  ReportRunSettings s = settings(kReportScreen | kReportFile);
  s.overwrite = true;
  ASSERT_TRUE(sink_.open(s));
  sink_.text("abc", ReportText::kPlain);
  EXPECT_FALSE(sink_.stop_requested());
  // Raised on the flag itself, with no key in the queue, so the stop can't come from the keyboard.
  test_env_.break_flag().raise();
  EXPECT_TRUE(sink_.stop_requested());
  sink_.finish();  // a wait for a key would throw
  EXPECT_TRUE(texts_.screens.empty());
  // The new file is kept without a question, and text without a line end has still been written
  // out.
  EXPECT_EQ(read_file(dir_.file("out.txt")), "abc");
  EXPECT_EQ(printer_.port(), 0);
}

TEST_F(DestinationsTest, AFailingPrinterPromptsAndItsCancelStopsTheRun) {
  // The path lies in a directory that doesn't exist, so port 2 can't be opened.
  test_env_.variables["ZQ_LPT2"] = dir_.file("no/such/dir/printer");
  ReportRunSettings s = settings(kReportPrinter);
  s.printer_port = 2;
  // open() still succeeds: the printer's failure comes to light with the first bytes sent to it.
  ASSERT_TRUE(sink_.open(s));
  EXPECT_FALSE(sink_.stop_requested());
  // A key other than Esc is ignored by the prompt; Esc gives up.
  console().push_late_key('x');
  console().push_late_key(kEsc);
  sink_.text("A", ReportText::kPlain);
  sink_.line_end();
  EXPECT_NE(shown().find(std::string(PrinterChannel::kFixPrinterText)),
            std::string::npos);
  EXPECT_TRUE(sink_.stop_requested());
  EXPECT_EQ(console().keys_left(), 0u) << "the Esc that gave up is taken";
  console().push_key(kAnyKey);
  sink_.finish();
  // Giving up at the prompt closes the run with message 146, like other stops.
  EXPECT_EQ(texts_.texts, std::vector<int>{ReportDestinations::kStoppedText});
  EXPECT_EQ(printer_.status(), 0);
  EXPECT_EQ(printer_.port(), 0);
}

TEST_F(DestinationsTest, CodeTwentyNineNarrowsWithinTheOpenedDestinations) {
  ASSERT_TRUE(sink_.open(settings(kReportFile)));
  // Asks for more than was opened. The bits are limited to the opened destinations, so the screen
  // and the printer stay off.
  sink_.set_destinations(kReportScreen | kReportFile | kReportPrinter);
  EXPECT_EQ(sink_.destinations(), kReportFile) << "nothing opened is added";
  sink_.text("in ", ReportText::kPlain);
  sink_.set_destinations(0);
  sink_.text("out ", ReportText::kPlain);
  sink_.set_destinations(kReportFile);
  sink_.text("in", ReportText::kPlain);
  console().push_key(kAnyKey);
  sink_.finish();
  // "out " fell while the destinations were 0 and is lost, not held back; the file stayed open
  // meanwhile and takes text again once its bit returns.
  EXPECT_EQ(read_file(dir_.file("out.txt")), "in in");
}

TEST(ReportRunSettings, TakenFromTheReport) {
  struct Case {
    uint8_t kind_flags, destination_flags;
    int port;
    bool raw, overwrite, pause;
    int destinations, want_port;
  };
  // No destination flag at all means the screen, and port 0 means port 1. Kinds 3 and 4 write a
  // raw file without the kRawFile flag, while 5 does not.
  const Case cases[] = {
      {0, 0, 0, false, false, false, kReportScreen, 1},  // a new report
      {ReportDefinition::kRawFile | 1,
       ReportDefinition::kDiskFile | ReportDefinition::kOverwrite, 3, true, true, false,
       kReportFile, 3},
      {3, ReportDefinition::kDiskFile, 0, true, false, false, kReportFile, 1},
      {4, ReportDefinition::kDiskFile, 0, true, false, false, kReportFile, 1},
      {5, ReportDefinition::kDiskFile, 0, false, false, false, kReportFile, 1},
      {2,
       ReportDefinition::kScreen | ReportDefinition::kPrinter |
           ReportDefinition::kOptionFive,
       8, false, false, true, kReportScreen | kReportPrinter, 8},
  };
  for (const Case& c : cases) {
    LoadedReport report;
    report.definition.set_kind_flags(c.kind_flags);
    report.definition.set_destination_flags(c.destination_flags);
    report.definition.set_printer_port(c.port);
    // Three different values, so that two margins swapped by mistake would show.
    report.definition.set_top_margin(2);
    report.definition.set_left_margin(5);
    report.definition.set_page_gap(3);
    report.file_name = "OUT.TXT";
    const ReportRunSettings s = ReportRunSettings::of(report, "/db");
    EXPECT_EQ(s.raw_file, c.raw) << int{c.kind_flags};
    EXPECT_EQ(s.overwrite, c.overwrite);
    EXPECT_EQ(s.screen_pause, c.pause);
    EXPECT_EQ(s.destinations, c.destinations);
    EXPECT_EQ(s.printer_port, c.want_port);
    EXPECT_EQ(std::tie(s.top_margin, s.left_margin, s.page_gap),
              std::make_tuple(2, 5, 3));
    EXPECT_EQ(s.file_name, "OUT.TXT");
    EXPECT_EQ(s.database_directory, "/db");
  }
}

}  // namespace
}  // namespace zq
