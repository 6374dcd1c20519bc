// Every screen of the delivered system file, drawn as the program draws
// it: no line on the screen begins with the ";" or ":" that marks a title
// or prompt line in the sources (a marker drawn as text means the sources
// put the line where it is not taken as one).

#include <gtest/gtest.h>

#include <string>

#include "console/keyboard.h"
#include "console/messages.h"
#include "console/system_file.h"
#include "platform/posix_env.h"
#include "storage/storage.h"
#include "testing/fake_console.h"
#include "console/system_file_writer.h"

namespace zq {
namespace {

// The first character of the row's text inside the frame (columns 1..78),
// or 0 for a blank row.
char first_drawn(const std::string& row) {
  const size_t end = std::min<size_t>(row.size(), 79);
  for (size_t c = 1; c < end; ++c) {
    if (row[c] != ' ') return row[c];
  }
  return 0;
}

class DeliveredScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    storage_.files().register_file(kSystemFileNumber, ZQ_BUILT_SYSTEM_FILE, 32);
    ASSERT_TRUE(storage_.files().open(kSystemFileNumber, kModeReadDenyWrite,
                                      FileTable::Fallback::kNone));
    ASSERT_TRUE(file_.load_directory());
    messages_.set_source(&file_);
    auto contents = read_system_file(env_, ZQ_BUILT_SYSTEM_FILE);
    ASSERT_TRUE(contents);
    for (const auto& [number, text] : contents.value().screens)
      numbers_.push_back(number);
    ASSERT_GT(numbers_.size(), 20u);
  }

  PosixEnv env_;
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
  std::vector<int> numbers_;
};

TEST_F(DeliveredScreens, NoLineInTheMessageWindowBeginsWithAMarker) {
  for (int n : numbers_) {
    windows_.clear_screen();
    messages_.message(n, WindowSide::kBottom);
    const int top = windows_.message_window_top();
    for (int row = top; row < top + Windows::kWindowTextRows; ++row) {
      const char c = first_drawn(screen_.row_text(row));
      EXPECT_TRUE(c != ':' && c != ';')
          << "screen " << n << ": " << screen_.row_text(row);
    }
    windows_.message_window_close();
  }
}

}  // namespace
}  // namespace zq
