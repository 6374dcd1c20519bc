/*
 * Checks which console each setting yields and which problems are reported. The settings come from
 * a map in a wrapper around the real environment, so the tests do not depend on the variables of
 * the process, while key files are still read from disk. Console types are told apart by
 * dynamic_cast.
 */
#include "platform/console_factory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "platform/null_console.h"
#include "platform/posix_env.h"
#include "platform/script_console.h"
#include "platform/terminal_console.h"
#include "testing/temp_dir.h"

namespace zq {
namespace {

// Variables not in the map count as unset, even if the process has them. The break flag is its
// own, so a console raising it leaves the wrapped environment's flag alone.
class VariablesEnv : public EnvWrapper {
 public:
  VariablesEnv(Env& target, std::map<std::string, std::string> variables)
      : EnvWrapper(target), variables_(std::move(variables)) {}
  std::optional<std::string> get_variable(const std::string& name) override {
    auto it = variables_.find(name);
    if (it == variables_.end()) return std::nullopt;
    return it->second;
  }
  BreakFlag& break_flag() override { return flag_; }

 private:
  std::map<std::string, std::string> variables_;
  BreakFlag flag_;
};

TEST(ConsoleFactory, ScriptConsolePlaysTheKeyFileThroughTheKeyMap) {
  testing::TempDir dir;
  // The temporary stream closes at the end of this statement, so the keys are on disk before the
  // console reads them.
  std::ofstream(dir.file("keys")) << "F11\nx\n<dunp>\n";
  PosixEnv posix;
  VariablesEnv env(posix, {{"ZQ_CONSOLE", "script"},
                           {"ZQ_KEYS", dir.file("keys")},
                           {"ZQ_KEYMAP", "F11=C-F1 oops"}});
  ConsoleChoice choice = choose_console(env);
  // Ends the test here on a wrong or null console, before the pointer is used below.
  ASSERT_NE(dynamic_cast<ScriptConsole*>(choice.console.get()), nullptr);
  EXPECT_EQ(choice.problems,
            (std::vector<std::string>{"ZQ_KEYMAP: cannot read \"oops\"",
                                      "ZQ_KEYS line 3: <dunp>"}));
  // F11 was mapped to Ctrl+F1, hence 0x5E00; x is scan code 0x2D with ASCII 0x78. The unreadable
  // third line yields no key, so the next wait finds the script at its end and raises the flag.
  EXPECT_EQ(choice.console->take_key(), 0x5E00);
  EXPECT_EQ(choice.console->take_key(), 0x2D78);
  choice.console->wait_for_input(0);
  EXPECT_TRUE(env.break_flag().is_raised());
}

TEST(ConsoleFactory, ChoicesAndProblems) {
  PosixEnv posix;
  {
    VariablesEnv env(posix,
                     {{"ZQ_CONSOLE", "script"}, {"ZQ_KEYS", "/nonexistent/keys"}});
    ConsoleChoice choice = choose_console(env);
    EXPECT_NE(dynamic_cast<ScriptConsole*>(choice.console.get()), nullptr);
    EXPECT_EQ(choice.problems,
              (std::vector<std::string>{"ZQ_KEYS: cannot read /nonexistent/keys"}));
  }
  {
    VariablesEnv env(posix, {{"ZQ_CONSOLE", "null"}});
    // The temporary choice lives until the end of the statement, so the pointer is valid while it
    // is tested.
    EXPECT_NE(dynamic_cast<NullConsole*>(choose_console(env).console.get()), nullptr);
  }
  {
    VariablesEnv env(posix, {{"ZQ_CONSOLE", "tty"}});
    ConsoleChoice choice = choose_console(env);
    EXPECT_NE(dynamic_cast<TerminalConsole*>(choice.console.get()), nullptr);
    EXPECT_EQ(choice.problems.size(), 1u);
  }
  {
    VariablesEnv env(posix, {});
    ConsoleChoice choice = choose_console(env);
    EXPECT_NE(dynamic_cast<TerminalConsole*>(choice.console.get()), nullptr);
    EXPECT_TRUE(choice.problems.empty());
  }
}

}  // namespace
}  // namespace zq
