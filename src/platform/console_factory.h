// Chooses the program's console from the environment.
//
//   ZQ_CONSOLE     console
//   (unset)        TerminalConsole on standard input and output; entered
//   terminal       only when the program first shows a screen or asks for
//                  a key. TERM=linux selects the Linux console's keys.
//   script         ScriptConsole: keys from the file named by ZQ_KEYS,
//                  snapshots appended to the file named by ZQ_SCREEN.
//   null           NullConsole: no screen; waiting for a key raises the
//                  break flag.
//
// ZQ_KEYMAP adds alternatives for keys a terminal cannot send (for the
// terminal and the script console alike; docs/keys.md).
//
// Problems (an unknown ZQ_CONSOLE, an unreadable key file, key map entries
// or key file lines not understood) are reported on standard error; a
// console is made regardless.

#ifndef ZQ_PLATFORM_CONSOLE_FACTORY_H_
#define ZQ_PLATFORM_CONSOLE_FACTORY_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/env.h"

namespace zq {

struct ConsoleChoice {
  std::unique_ptr<Console> console;
  std::vector<std::string> problems;
};

// Reads the settings through `env` (variables, the key file). The console
// raises env.break_flag().
ConsoleChoice choose_console(Env& env);

// choose_console, with the problems written to standard error.
std::unique_ptr<Console> make_console(Env& env);

}  // namespace zq

#endif  // ZQ_PLATFORM_CONSOLE_FACTORY_H_
