// The main loop, the loop inside an open database, and the group functions
// the runtime itself provides.

#include "platform/control.h"
#include "runtime/program.h"

namespace zq {
namespace {

// Group and function numbers the loops call.
constexpr int kOpenDatabaseGroup = 4, kOpenDatabaseFunction = 21;
constexpr int kBatchGroup = 6, kBatchFunction = 27;
constexpr int kPanelMenuGroup = 11, kPanelMenuFunction = 1;
constexpr int kRecordWorkGroup = 1, kRecordWorkFunction = 1;
constexpr int kHelpGroup = 9;

constexpr int kListHeadingScreen = 38;
constexpr int kEmptyListScreen = 136;
constexpr int kDirectoryText = 127;

}  // namespace

void Program::define_group_functions() {
  groups_.define(kOpenDatabaseGroup, kOpenDatabaseFunction,
                 [this](GroupCalls::Args args) {
                   return open_database_step(args.empty() ? 0 : args[0]);
                 });
  // The hot-key functions: the help viewer and the shell menu are not
  // there yet, so they show nothing and return.
  groups_.define(kHelpGroup, 11, [](GroupCalls::Args) { return 0; });
  groups_.define(kHelpGroup, 23, [](GroupCalls::Args) { return 0; });
}

void Program::run_hot_key(int function) { groups_.call(function, kHelpGroup); }

void Program::main_loop(int restart) {
  for (;;) {
    state_.status_word &= static_cast<uint16_t>(~0x00C0);
    const int32_t result = groups_.call(kOpenDatabaseFunction, kOpenDatabaseGroup, {restart});
    if (result == 0) {
      if (state_.run_mode == kBatch) {
        groups_.call(kBatchFunction, kBatchGroup);
        quit_program();
      }
      database_loop();
    }
    if (state_.run_mode == kBatch || state_.fixed_database) quit_program();
    restart = 0;
    break_check_();
  }
}

void Program::database_loop() {
  for (;;) {
    const int32_t panel = groups_.call(kPanelMenuFunction, kPanelMenuGroup);
    if (panel != 0) groups_.call(kRecordWorkFunction, kRecordWorkGroup, {panel});
    state_.status_word &= static_cast<uint16_t>(~0x00C0);
    if (state_.switches.start_action != 0) quit_program();
    if (panel == 0) return;
    break_check_();
  }
}

// The database list. Opening the chosen database is not available yet: it
// answers as a function the group does not have.
int Program::open_database_step(int restart) {
  (void)restart;
  state_.status_word = static_cast<uint16_t>((state_.status_word & ~0x3800) | (7 << 11));
  windows_.clear_screen();
  DatabaseList list(DatabaseList::list(env_, state_.data_directory, "*.STR", false,
                                       national_.collating));
  list.preselect(state_.structure_file_name);
  const bool saved_paging = keyboard_.keypad_paging;
  keyboard_.keypad_paging = true;
  bool redraw = true;
  for (;;) {
    screen_.clear_window(0, 10, Screen::kLastColumn, Screen::kLastRow,
                         screen_.attributes().normal);
    screen_.set_position(11, 0);
    messages_.show_text(kDirectoryText);
    output_.space();
    output_.type(state_.data_directory);
    for (size_t i = 0; i < list.names().size(); ++i) {
      const std::string& name = list.names()[i];
      screen_.set_position(DatabaseList::row_of(static_cast<int>(i)),
                           DatabaseList::column_of(static_cast<int>(i)));
      output_.type(name.size() > 4 ? name.substr(0, name.size() - 4) : name);
    }
    if (redraw) {
      messages_.message_keep_cursor(list.empty() ? kEmptyListScreen : kListHeadingScreen);
      redraw = false;
    }
    if (!list.empty()) {
      screen_.set_position(DatabaseList::row_of(list.selected()),
                           DatabaseList::column_of(list.selected()));
      screen_.set_attributes(screen_.attributes().input, 8);
    }
    Key key = keyboard_.read_key();
    if (key.is(kCmdHelp)) key = Key::command(kCmdExit);
    if (key.is(kCmdTab)) key = Key::command(kCmdEnter);
    if (key.is(kCmdShiftTab)) key = Key::command(kCmdEscape);
    if (!list.empty()) {
      screen_.set_position(DatabaseList::row_of(list.selected()),
                           DatabaseList::column_of(list.selected()));
      screen_.set_attributes(screen_.attributes().normal, 8);
    }
    if (key.is_command && list.move(key.code)) continue;
    if (keyboard_.last_scan() == 65 || key.is_char('0')) {
      keyboard_.keypad_paging = saved_paging;
      quit_program();
    }
    if (key.is(kCmdEnter)) {
      keyboard_.keypad_paging = saved_paging;
      if (list.empty()) quit_program();
      error_abort(GroupCalls::kUnknownFunction);
    }
  }
}

}  // namespace zq
