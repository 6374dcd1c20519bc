/*
 * Runs an import from a chosen file into the current panel, from the first question to the last
 * key. run() reads the whole file before ask_options asks anything, so an unreadable file ends the
 * dialog early, and a cancelled question returns before import_records is called. The dialog
 * passes itself on as the progress object: counts() paints the totals beside the labels
 * show_counts_labels drew, and stop_requested() answers whether the user wants to stop.
 */
#include "utilities/import_dialog.h"

#include "exchange/field_order.h"
#include "utilities/record_screen_target.h"

namespace zq {

// An input left as it was gives back `offered`, so a caller that offers nothing gets an empty
// string and takes it as the default.
std::string ImportDialog::ask_line(int screen, std::string_view offered) {
  p_.messages.message(screen, WindowSide::kTop);
  p_.screen.set_position(kInputRow, kInputColumn);
  const std::optional<std::string> typed = p_.dialogs.edit_line_with(
      offered.empty() ? std::nullopt : std::optional<std::string_view>(offered));
  p_.windows.message_window_close();
  return typed ? *typed : std::string(offered);
}

std::optional<ImportOptions> ImportDialog::ask_options(const PanelDefinition& panel,
                                                       FilePrompt& prompt) {
  ImportOptions options;
  const int kind = p_.dialogs.ask_digit(kKindScreen, 3);
  p_.windows.message_window_close();
  if (kind == 0) return std::nullopt;
  options.format = kind == 1 ? ImportFormat::csv() : ImportFormat::merge();
  if (kind == 1) {
    const std::string separators = ask_line(kSeparatorsScreen, ",");
    // What is not typed keeps the value from csv(): ";" alone replaces the first separator only,
    // ";|" replaces both.
    if (!separators.empty())
      options.format.separator_1 = static_cast<uint8_t>(separators[0]);
    if (separators.size() >= 2)
      options.format.separator_2 = static_cast<uint8_t>(separators[1]);
  }

  const int mode = p_.dialogs.ask_digit(kModeScreen, 4);
  p_.windows.message_window_close();
  if (mode == 0) return std::nullopt;
  // Digits 1 to 3 become enumerator values 0 to 2, so ImportMode must keep the order of the
  // choices on the screen.
  options.mode = static_cast<ImportMode>(mode - 1);
  const std::vector<PanelIndex> indexes = panel.indexes();
  if (options.mode != ImportMode::kAddAll) {
    if (indexes.empty()) {
      p_.keyboard.error_signal();  // no key to find records by
      return std::nullopt;
    }
    // A lone index is taken without asking.
    options.index = indexes.front().number;
    if (indexes.size() > 1) {
      options.index = p_.dialogs.ask_digit(kIndexScreen, 10);
      p_.windows.message_window_close();
      if (options.index == 0) return std::nullopt;
    }
  }

  // Asks again after a beep until the list parses; an empty line leaves field_order as
  // constructed.
  for (;;) {
    const std::string order = ask_line(kFieldOrderScreen, {});
    if (order.empty()) break;
    if (std::optional<std::vector<int>> list = parse_field_order(order)) {
      options.field_order = std::move(*list);
      break;
    }
    p_.keyboard.error_signal();
  }

  for (;;) {
    const std::string rejects = ask_line(kRejectsScreen, {});
    if (rejects.empty()) break;
    if (std::optional<std::string> path = prompt.writable_path(rejects)) {
      options.rejects_path = *path;
      break;
    }
    p_.keyboard.error_signal();
    p_.messages.message_and_wait(FilePrompt::kRefusedNameText);
  }
  return options;
}

void ImportDialog::show_counts_labels() {
  p_.windows.message_window_open(WindowSide::kTop);
  int row = kFirstCountRow;
  // The same order as in counts(), which relies on the rows matching: added 3, rejected 4, found
  // 5.
  for (const int screen : {kAddedScreen, kRejectedScreen, kFoundScreen}) {
    p_.messages.show_screen(screen, row++, kInputColumn, kCountColumn - kInputColumn,
                            1);
  }
}

void ImportDialog::counts(const ImportCounts& c) {
  int row = kFirstCountRow;
  for (const int n : {c.added, c.rejected, c.found}) {
    p_.screen.set_position(row++, kCountColumn);
    // The blanks wipe digits left over from a wider number.
    p_.screen.put_text(std::to_string(n) + "   ");
  }
}

bool ImportDialog::stop_requested() {
  return p_.env.break_flag().is_raised() || p_.keyboard.take_cancel();
}

int ImportDialog::run() {
  const int number = p_.panels.current_number();
  const std::optional<PanelDefinition> panel =
      number == 0 ? std::nullopt : p_.panels.definition(number);
  // Not while a record is being typed or edited: its working copy is on
  // the screen, and the import stores through the same panel.
  OpenPanels& open = p_.records.open_panels();
  const bool typing = !open.empty() && open.top().state.mode != RecordMode::kViewing;
  if (!panel || p_.read_only || typing) {
    p_.keyboard.error_signal();
    return 0;
  }
  FilePrompt prompt({p_.env, p_.storage, p_.panels, p_.screen, p_.windows, p_.keyboard,
                     p_.messages, p_.dialogs});
  const std::optional<ChosenFile> file = prompt.ask_for_reading();
  if (!file) return 0;
  const std::optional<std::vector<uint8_t>> bytes =
      prompt.read_chosen(*file, kCantOpenText);
  if (!bytes) return 0;
  std::optional<ImportOptions> options = ask_options(*panel, prompt);
  if (!options) return 0;
  options->progress = this;
  options->lock_retry = p_.lock_retry;

  ApplyTarget target =
      record_screen_target(p_.env, p_.storage, p_.panels, p_.records, p_.national);
  // The labels go up before the import starts, as counts() writes only the numbers.
  show_counts_labels();
  const ImportResult result = import_records(target, number, *bytes, *options);
  // Paints the final totals, whatever the last progress call showed.
  counts(result.counts);
  p_.screen.set_position(kFinishedRow, kInputColumn);
  p_.messages.show_text(kFinishedText);
  p_.keyboard.error_signal();
  p_.keyboard.wait_any_key();
  p_.windows.message_window_close();
  return 0;
}

}  // namespace zq
