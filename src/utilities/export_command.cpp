/*
 * Writes the records of the chosen panels to a file as transactions that create them. run asks for
 * the panels and the file, works out the posted sums, and calls write_panel for one panel after
 * another until one does not end with kDone. The sums must be ready before the first record goes
 * out, because each record has its postings taken out on the way.
 */
#include "utilities/export_command.h"

#include <algorithm>

#include "exchange/transaction_writer.h"
#include "records/record_file.h"

namespace zq {

// An empty list means that nothing was chosen, and run then leaves before it asks for a file.
// Picked panels keep the order of picking, and a second pick of the same panel is ignored, so no
// panel is written twice.
std::vector<int> ExportCommand::chosen_panels() {
  switch (p_.dialogs.ask_digit(kWhichPanelsScreen, 3)) {
    case 1:
      p_.windows.message_window_close();
      return p_.panels.numbers();
    case 2: {
      std::vector<int> chosen;
      for (;;) {
        p_.messages.message(kPickPanelScreen);
        const int panel = p_.panel_list.choose();
        p_.windows.message_window_close();
        if (panel == 0) return chosen;
        if (std::find(chosen.begin(), chosen.end(), panel) == chosen.end())
          chosen.push_back(panel);
      }
    }
    default:
      p_.windows.message_window_close();
      return {};
  }
}

void ExportCommand::tell(int text) { p_.messages.message_and_wait(text); }

void ExportCommand::show_progress(int panel, uint32_t record) {
  p_.messages.message_text(kProgressText);
  // The blanks cover digits left from a longer number, as when "1 / 1000" gives way to "2 / 1".
  p_.screen.put_text(std::to_string(panel) + " / " + std::to_string(record) + "   ");
}

bool ExportCommand::user_stops() {
  if (!p_.env.break_flag().is_raised() && !p_.keyboard.take_cancel()) return false;
  // The question is asked only for the cancel key; a raised break flag is a yes by itself.
  return p_.env.break_flag().is_raised() || p_.dialogs.ask_yes_no(kStopScreen);
}

ExportCommand::Outcome ExportCommand::write_panel(ReportFile& file,
                                                  const PanelDefinition& panel,
                                                  const PostedSums& sums) {
  const std::optional<std::string> path = p_.panels.data_file_path_inside(panel);
  if (!path) return Outcome::kDone;  // its data file cannot be reached
  RecordFile data(p_.storage, panel, *path);
  // A data file that does not open counts as done, so the export goes on with the next panel.
  if (!data.is_open()) return Outcome::kDone;
  TransactionWriter writer(p_.storage, p_.national);
  const LocalTime now = p_.env.local_time();
  for (uint32_t n = 1; n <= data.count(); ++n) {
    if (user_stops()) return Outcome::kStopped;
    const std::optional<uint64_t> free = ReportFile::free_blocks(p_.env, file.path());
    // Checked before each record, as the file grows with each one. When the free space is not
    // known, the export goes on.
    if (free && *free < kLeastFreeUnits) {
      p_.messages.message(kDiskFullScreen);
      p_.pause(kDiskFullPauseUnits);
      p_.windows.message_window_close();
      return Outcome::kStopped;
    }
    show_progress(panel.number(), n);
    std::vector<uint8_t> record = data.read(n);
    // Changes only the copy read into memory, and has to come before the transaction is made from
    // it.
    take_out_postings(panel, n, sums, record);
    if (!file.write(writer.created(panel, record, export_header_data(n == 1, now, n))))
      return Outcome::kFailed;
  }
  return Outcome::kDone;
}

void ExportCommand::run() {
  const std::vector<int> panels = chosen_panels();
  if (panels.empty()) return;
  const std::optional<ChosenFile> chosen = p_.prompt.ask_for_writing();
  if (!chosen) return;
  ReportFile::Mode mode = ReportFile::Mode::kOverwrite;
  if (p_.env.file_exists(chosen->path)) {
    // The file is not opened until this is answered, so 0 leaves it untouched; 2 adds to its end.
    const int answer = p_.dialogs.ask_digit(kFileExistsScreen, 3);
    p_.windows.message_window_close();
    if (answer == 0) return;
    if (answer == 2) mode = ReportFile::Mode::kAppend;
  }
  Result<std::unique_ptr<ReportFile>> opened =
      ReportFile::open(p_.env, chosen->path, mode);
  if (!opened) {
    p_.keyboard.error_signal();
    p_.prompt.tell_with_name(
        mode == ReportFile::Mode::kOverwrite ? kCantCreateText : kCantOpenText,
        chosen->name);
    return;
  }
  std::unique_ptr<ReportFile> file = std::move(opened).value();
  // posted_sums needs both lists: `all` has every panel with a definition, `exported` only those
  // to be written.
  std::vector<PanelDefinition> all, exported;
  for (const int n : p_.panels.numbers()) {
    if (std::optional<PanelDefinition> d = p_.panels.definition(n)) all.push_back(*d);
  }
  // Only the panels whose records go out take their postings off the
  // totals: one whose data file cannot be reached is left out of both.
  for (const int n : panels) {
    std::optional<PanelDefinition> d = p_.panels.definition(n);
    if (d && p_.panels.data_file_path_inside(*d)) exported.push_back(std::move(*d));
  }
  const PostedSums sums = posted_sums(p_.env, p_.storage, p_.panels, exported, all,
                                      p_.national, p_.collating, p_.upper_case);
  Outcome outcome = Outcome::kDone;
  for (const PanelDefinition& panel : exported) {
    outcome = write_panel(*file, panel, sums);
    if (outcome != Outcome::kDone) break;
  }
  // A failed close turns even a completed or stopped export into a failed one.
  if (!file->close()) outcome = Outcome::kFailed;
  p_.windows.message_window_close();
  if (outcome == Outcome::kFailed) {
    p_.keyboard.error_signal();
    p_.prompt.tell_with_name(kCantCreateText, chosen->name);
    return;
  }
  tell(outcome == Outcome::kDone ? kCompletedText : kStoppedText);
}

}  // namespace zq
