/*
 * Builds the console that the environment asks for and gathers complaints about the settings on
 * the way. The key map is prepared first, then handed to the script or terminal console; the null
 * console takes none. A bad setting does not stop the choice: it adds a problem text, and a
 * console is still made. The caller either gets those texts or has them written to standard error.
 */
#include "platform/console_factory.h"

#include <unistd.h>

#include "platform/null_console.h"
#include "platform/script_console.h"
#include "platform/terminal_console.h"

namespace zq {
namespace {

// Longest key file read.
constexpr uint64_t kMaxKeyFileBytes = 16 * 1024 * 1024;

// Gives nothing if the file cannot be opened, measured or read, or if it is larger than the limit.
// The text is sized first because read_at fills a buffer, then cut to the bytes actually read.
std::optional<std::string> read_whole_file(Env& env, const std::string& path) {
  auto file = env.open_file(path, OpenOptions{});
  if (!file) return std::nullopt;
  auto size = file.value()->size();
  if (!size || size.value() > kMaxKeyFileBytes) return std::nullopt;
  std::string text(size.value(), '\0');
  auto n = file.value()->read_at(
      0, std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), text.size()));
  if (!n) return std::nullopt;
  text.resize(n.value());
  return text;
}

}  // namespace

ConsoleChoice choose_console(Env& env) {
  ConsoleChoice choice;
  const std::string kind = env.get_variable("ZQ_CONSOLE").value_or("");
  const std::string key_map = env.get_variable("ZQ_KEYMAP").value_or("");

  // Done before the console is chosen, so bad entries are reported even for the null console.
  BiosKeyMap map;
  for (const std::string& entry : map.configure(key_map)) {
    choice.problems.push_back("ZQ_KEYMAP: cannot read \"" + entry + "\"");
  }

  if (kind == "script") {
    std::string keys;
    const auto keys_path = env.get_variable("ZQ_KEYS");
    if (!keys_path) {
      choice.problems.push_back("ZQ_KEYS is not set: no keys to play");
    } else if (auto text = read_whole_file(env, *keys_path)) {
      keys = std::move(*text);
    } else {
      choice.problems.push_back("ZQ_KEYS: cannot read " + *keys_path);
    }
    auto script = std::make_unique<ScriptConsole>(
        env.break_flag(), keys, env.get_variable("ZQ_SCREEN").value_or(""), map);
    // Must come before the move below: script is empty afterwards, and Console has no problems().
    for (const std::string& p : script->problems()) {
      choice.problems.push_back("ZQ_KEYS " + p);
    }
    choice.console = std::move(script);
    return choice;
  }
  if (kind == "null") {
    choice.console = std::make_unique<NullConsole>(env.break_flag());
    return choice;
  }
  if (!kind.empty() && kind != "terminal") {
    choice.problems.push_back("ZQ_CONSOLE: unknown console \"" + kind +
                              "\", using the terminal");
  }
  TerminalOptions options;
  options.linux_console = env.get_variable("TERM").value_or("") == "linux";
  options.key_map = std::move(map);
  choice.console = std::make_unique<TerminalConsole>(env.break_flag(), options);
  return choice;
}

std::unique_ptr<Console> make_console(Env& env) {
  ConsoleChoice choice = choose_console(env);
  for (const std::string& p : choice.problems) {
    const std::string line = "zq: " + p + "\n";
    // Descriptor 2 is standard error. If it cannot be written, the remaining texts are dropped but
    // the console is still returned.
    if (::write(2, line.data(), line.size()) < 0) break;
  }
  return std::move(choice.console);
}

}  // namespace zq
