/*
 * Checks where the output stream ends up for different routings: capture file, printer, standard
 * output and screen cells. Each test sets up its receivers and routing, writes a short text and
 * compares the bytes that arrived. Several also check that a receiver which was switched off got
 * nothing. Capture tests open the file before routing to it, because opening turns capture off.
 */
#include "console/output.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/posix_env.h"
#include "testing/fake_console.h"
#include "testing/temp_dir.h"

namespace zq {
namespace {

std::string read_file(const std::string& path) {
  // Binary mode keeps CR LF as the two bytes that were written.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps the bytes in order; the start and end of a screen print use the empty defaults and leave
// no trace.
struct RecordingPrinter : PrinterEcho {
  std::string bytes;
  void print_byte(uint8_t b) override { bytes += static_cast<char>(b); }
};

// Members are built in this order, and each takes the ones above it, so the order must stay.
class OutputTest : public ::testing::Test {
 protected:
  PosixEnv posix_;
  testing::ConsoleEnv env_{posix_};
  Screen screen_{env_.console()};
  StatusLine status_{screen_, env_};
  Output output_{screen_, status_, env_.console()};
  testing::TempDir dir_;
};

TEST_F(OutputTest, CaptureIsWrittenIn128ByteBlocksAndFlushedAtTheEnd) {
  const std::string path = dir_.file("capture.txt");
  auto file = posix_.open_file(path, {Access::kReadWrite, Sharing::kDenyNone,
                                      Disposition::kCreateAlways, false});
  ASSERT_TRUE(file);
  output_.open_capture(std::move(file.value()));
  output_.set_routing({.screen = false, .capture = true, .printer = false});
  // 200 characters make one block of 128 and leave 72 in the buffer; with CR LF that is 74 bytes,
  // which only closing writes out.
  std::string text(200, 'x');
  output_.type(text);
  EXPECT_EQ(read_file(path).size(), 128u) << "one full block so far";
  output_.newline();
  output_.close_capture();
  EXPECT_EQ(read_file(path), text + "\r\n");
  EXPECT_EQ(screen_.cell(0, 0).ch, ' ') << "the screen was routed off";
}

TEST_F(OutputTest, CaptureGoesThroughTheTranslationTable) {
  const std::string path = dir_.file("capture.txt");
  auto file = posix_.open_file(path, {Access::kReadWrite, Sharing::kDenyNone,
                                      Disposition::kCreateAlways, false});
  ASSERT_TRUE(file);
  std::array<uint8_t, 256> table;
  // Starts as the identity, so that only the one changed entry can alter the output.
  for (int c = 0; c < 256; ++c) table[static_cast<size_t>(c)] = static_cast<uint8_t>(c);
  table[0x84] = 'a';  // the code page's a-umlaut as a plain a
  output_.set_translation(&table);
  output_.open_capture(std::move(file.value()));
  output_.set_routing({.screen = true, .capture = true, .printer = false});
  // The x is no hex digit, so the escape ends before it and the string holds two characters.
  output_.type("\x84x");
  output_.close_capture();
  EXPECT_EQ(read_file(path), "ax");
  EXPECT_EQ(screen_.cell(0, 0).ch, 0x84) << "the screen keeps the character";
}

TEST_F(OutputTest, PrinterGetsTheStreamAndCrLf) {
  RecordingPrinter printer;
  output_.set_printer(&printer);
  output_.set_routing({.screen = true, .capture = false, .printer = true});
  screen_.set_position(3, 0);
  output_.type("AB");
  output_.print_number(-42);
  output_.newline();
  EXPECT_EQ(printer.bytes, "AB-42 \r\n");
  EXPECT_EQ(screen_.row_text(3).substr(0, 6), "AB-42 ");
  EXPECT_EQ(screen_.get_position(), (ScreenPosition{4, 0}));
  EXPECT_EQ(output_.column(), 0);
}

TEST_F(OutputTest, ConsoleViaTheSystemGoesToStandardOutput) {
  output_.set_console_via_dos(true);
  output_.type("OK");
  output_.newline();
  // Three blanks and the 7 fill the four columns.
  output_.print_number_width(7, 4);
  EXPECT_EQ(env_.fake().stdout_text(), "OK\r\n   7");
  EXPECT_EQ(screen_.cell(0, 0).ch, ' ');
}

TEST_F(OutputTest, TheScreenPrintSendsEveryCellToThePrinterAlone) {
  RecordingPrinter printer;
  output_.set_printer(&printer);
  const std::string path = dir_.file("capture.txt");
  auto file = posix_.open_file(path, {Access::kReadWrite, Sharing::kDenyNone,
                                      Disposition::kCreateAlways, false});
  ASSERT_TRUE(file);
  output_.open_capture(std::move(file.value()));
  // The printer is off and the capture on, the reverse of what the screen print needs, so the test
  // shows that it uses its own routing.
  const Routing routing{.screen = true, .capture = true, .printer = false};
  output_.set_routing(routing);
  screen_.set_position(0, 0);
  screen_.put_text("top");
  screen_.set_position(12, 40);
  screen_.put_text("\xdb middle");
  screen_.set_position(24, 77);
  screen_.put_text("end");  // the last cell: no scroll
  const ScreenPosition at = screen_.get_position();

  EXPECT_TRUE(output_.print_screen());
  std::string expected;
  for (int row = 0; row < Screen::kRows; ++row)
    expected += screen_.row_text(row) + "\r\n";
  // 25 rows of 80 cells and CR LF make 2050 bytes. The size is asserted first because substr()
  // throws when it starts past the end.
  ASSERT_EQ(printer.bytes.size(), 25u * 82u);
  EXPECT_EQ(printer.bytes, expected);
  EXPECT_EQ(printer.bytes.substr(0, 3), "top");
  // Row 12 starts at byte 12 * 82 = 984, so column 40 is byte 1024.
  EXPECT_EQ(printer.bytes.substr(12 * 82 + 40, 8), "\xdb middle");
  EXPECT_EQ(printer.bytes.substr(24 * 82 + 77, 5), "end\r\n");
  EXPECT_EQ(output_.routing(), routing) << "the routing is put back";
  EXPECT_EQ(screen_.get_position(), at) << "nothing was written on the screen";
  // Closing flushes the buffer, so an empty file proves that nothing was waiting there either.
  output_.close_capture();
  EXPECT_EQ(read_file(path), "") << "nor into the capture file";
}

}  // namespace
}  // namespace zq
