// The console of the panels' screen tests: a fake console behind the
// screen, keyboard, windows and messages, with short texts and screens
// that name their own numbers and are noted as they are shown.

#ifndef ZQ_PANELS_PANEL_TEST_UTIL_H_
#define ZQ_PANELS_PANEL_TEST_UTIL_H_

#include <stdexcept>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/messages.h"
#include "console/recording_texts_test_util.h"
#include "console/screen.h"
#include "console/screen_text.h"
#include "console/status_line.h"
#include "console/windows.h"
#include "platform/memory_env.h"
#include "testing/fake_console.h"

namespace zq::testing {

// Running out of keys is an error of the test, not a cancel.
struct TestConsole {
  TestConsole() {
    messages.set_source(&texts);
    check.set_handler([] { throw std::runtime_error("the keys ran out"); });
  }
  FakeConsole& fake() { return env.fake(); }
  // Row r as shown last, without trailing blanks.
  std::string row(int r) {
    std::string s = env.fake().row(r);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }

  MemoryEnv memory;
  ConsoleEnv env{memory};
  Screen screen{env.console()};
  StatusLine status{screen, env};
  Output output{screen, status, env.console()};
  Windows windows{screen, output, status};
  BreakCheck check{env.break_flag()};
  Keyboard keyboard{env.console(), screen, status, output, check};
  ScreenText text{screen};
  Messages messages{screen, windows, keyboard, text};
  RecordingTexts texts{"<", ">"};
};

}  // namespace zq::testing

#endif  // ZQ_PANELS_PANEL_TEST_UTIL_H_
