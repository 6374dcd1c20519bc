/*
 * Runs the system file's reader on files that the real writer produced in a memory environment.
 * Each test turns a small source into ZQ.SYS, opens it through the storage layer, loads the
 * directory and then asks for texts, screens or tables, partly through the message and window
 * classes on a fake console. The last test cuts a good file short at several lengths and expects
 * the directory to be refused.
 */
#include "console/system_file.h"

#include <gtest/gtest.h>

#include "storage/content_stream.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "platform/memory_env.h"
#include "storage/storage.h"
#include "testing/fake_console.h"
#include "console/system_file_writer.h"

namespace zq {
namespace {

// Members are constructed in the order of their declaration and many take references to earlier
// ones, so the order below must be kept. A test calls write() before open(), and set_source()
// before it shows anything through messages_.
class SystemFileTest : public ::testing::Test {
 protected:
  void write(const std::string& source, bool with_printer = false) {
    SystemFileContents c = default_system_file_contents();
    parse_system_file_source(source, "t", c);
    if (with_printer) {
      std::array<uint8_t, 256> t{};
      // A reversed table differs from the identity at every index (0 gives 255, 65 gives 190), so
      // it cannot be mistaken for the default.
      for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(255 - i);
      c.printer = t;
    }
    ASSERT_TRUE(write_system_file(env_, "ZQ.SYS", c));
  }
  // False means that either the open or the directory check failed. With no fallback allowed, a
  // failed open is returned to the test.
  bool open() {
    storage_.files().register_file(kSystemFileNumber, "ZQ.SYS", 32);
    if (!storage_.files().open(kSystemFileNumber, kModeReadDenyWrite, FileTable::Fallback::kNone)) {
      return false;
    }
    return file_.load_directory();
  }
  std::string plain(int t) { return messages_.short_text_plain(t); }

  MemoryEnv env_;
  QuietNotices notices_{env_};
  Storage storage_{env_, notices_};
  SystemFile file_{storage_.system_store()};
  BreakFlag flag_;
  testing::FakeConsole console_{flag_};
  BreakCheck check_{flag_};
  Screen screen_{console_};
  StatusLine status_{screen_, env_};
  Output output_{screen_, status_, console_};
  Windows windows_{screen_, output_, status_};
  Keyboard keyboard_{console_, screen_, status_, output_, check_};
  ScreenText text_{screen_};
  Messages messages_{screen_, windows_, keyboard_, text_};
};

TEST_F(SystemFileTest, ShortTextsAcrossBlocksAndTheirLength) {
  // With 32 texts to a block, 32 ends the first block, 33 starts the second and 320 ends the
  // tenth. Text 31 is not given but lies in a stored block, so it reads as empty, as does 321
  // beyond the range.
  write("@text 32\nlast of the first block\n@text 33\nfirst of the second\n@text 320\nend\n"
        "@text 40\n" + std::string(90, 'x') + "\n@screen 50\n;Title\nbody\n");
  ASSERT_TRUE(open());
  messages_.set_source(&file_);
  EXPECT_EQ(plain(32), "last of the first block");
  EXPECT_EQ(plain(33), "first of the second");
  EXPECT_EQ(plain(320), "end");
  EXPECT_EQ(plain(31), "");
  EXPECT_EQ(plain(321), "");
  screen_.set_position(5, 0);
  messages_.show_text(40);
  EXPECT_EQ(screen_.row_text(5), std::string(78, 'x') + "  ") << "cut at 78";
  EXPECT_FALSE(file_.screen(50).empty());
  EXPECT_TRUE(file_.screen(51).empty());
  EXPECT_TRUE(file_.screen(5).empty()) << "elements 1..10 are text blocks";
}

TEST_F(SystemFileTest, HelpTextsFromTheStructureFileOrTheLastScreen) {
  write("@screen 66\nno help here\n@screen 70\nseventy\n");
  ASSERT_TRUE(open());
  messages_.set_source(&file_);
  storage_.files().register_file(kStructureFileNumber, "DB.STR", 32);
  ASSERT_TRUE(storage_.files().open(kStructureFileNumber, kModeExclusiveReadWrite,
                                    FileTable::Fallback::kNone));
  ObjectStore& structure = storage_.structure_store();
  structure.initialize();
  ContentWriter help;
  help.text("help");
  const uint32_t pointer = structure.store(help.finish());

  // The row is read while the window is still open, and the window is closed again so that each
  // call starts from the same state.
  auto shown = [&](uint32_t d) {
    const int top = windows_.message_window_open();
    messages_.message_from_file(structure, d);
    const std::string row = screen_.row_text(top);
    windows_.message_window_close();
    return row;
  };
  EXPECT_NE(shown(0).find("no help here"), std::string::npos) << "screen 66 before any other";
  // Requesting screen 70 changes what a pointer of 0 falls back on. It also sharpens the last
  // check: "seventy" does not contain "help", so a match there can only come from the stored
  // object.
  messages_.message(70);
  windows_.message_window_close();
  EXPECT_NE(shown(0).find("seventy"), std::string::npos) << "the screen requested last";
  EXPECT_NE(shown(pointer).find("help"), std::string::npos);
}

TEST_F(SystemFileTest, TablesAndTheirDefaults) {
  write("@months\nJANFEVMARAVRMAIJUNJULAOUSEPOCTNOVDEC\n");
  ASSERT_TRUE(open());
  NationalTables defaults;
  EXPECT_EQ(file_.national_tables(defaults).months, "JANFEVMARAVRMAIJUNJULAOUSEPOCTNOVDEC");
  EXPECT_EQ(file_.printer_table()[65], 65) << "no root 2: the identity";
  // Without element 5 of root 3 the month names stay.
  storage_.files().close(kSystemFileNumber);
  // open() used a read-only mode, so the file is closed and opened again for writing before the
  // element is cleared.
  ASSERT_TRUE(storage_.files().open(kSystemFileNumber, kModeExclusiveReadWrite,
                                    FileTable::Fallback::kNone));
  // The arguments are value, element and root: a pointer of 0 marks the month names as absent, and
  // national_tables() then keeps those of the defaults passed in.
  storage_.system_store().array_set(0, 5, SystemFile::kNationalRoot);
  storage_.files().flush(kSystemFileNumber);
  EXPECT_EQ(file_.national_tables(defaults).months, "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC");
}

TEST_F(SystemFileTest, PrinterTableFromRootTwo) {
  write("", true);
  ASSERT_TRUE(open());
  EXPECT_EQ(file_.printer_table()[0], 255);
}

TEST_F(SystemFileTest, TruncatedOrForeignFilesAreRefused) {
  write("@text 1\nx\n");
  std::vector<uint8_t> whole = env_.contents("ZQ.SYS");
  // The lengths run from an empty file to half of the whole one. The written file must have at
  // least 200 bytes, or the span below would reach past its end.
  for (size_t keep : {size_t{0}, size_t{20}, size_t{96}, size_t{200}, whole.size() / 2}) {
    auto f = env_.open_file("CUT.SYS", {Access::kReadWrite, Sharing::kDenyNone,
                                        Disposition::kCreateAlways, false});
    ASSERT_TRUE(f);
    ASSERT_TRUE((*f)->write_at(0, std::span<const uint8_t>(whole.data(), keep)));
    // Releases the handle on the cut file before a second Storage opens it.
    f.value().reset();
    // A Storage of its own for each length keeps blocks cached from an earlier cut out of the
    // check. Opening must succeed even with 0 bytes; the refusal is left to load_directory().
    Storage storage(env_, notices_);
    storage.files().register_file(kSystemFileNumber, "CUT.SYS", 32);
    ASSERT_TRUE(storage.files().open(kSystemFileNumber, kModeReadDenyWrite,
                                     FileTable::Fallback::kNone));
    SystemFile cut(storage.system_store());
    EXPECT_FALSE(cut.load_directory()) << keep << " bytes";
  }
}

}  // namespace
}  // namespace zq
