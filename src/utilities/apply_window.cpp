/*
 * Reads the whole chosen file first, then hands its bytes to apply_transactions with this object
 * as the progress listener. The apply loop calls back to show a header line and to ask whether to
 * stop, and the counts it returns fill the finishing screen.
 */
#include "utilities/apply_window.h"

namespace zq {

void ApplyWindow::run(ApplyTarget& target, ApplyOptions options) {
  const std::optional<ChosenFile> file = p_.prompt.ask_for_reading();
  if (!file) return;
  const std::optional<std::vector<uint8_t>> bytes =
      p_.prompt.read_chosen(*file, kCantOpenText);
  if (!bytes) return;
  p_.messages.message(kWindowScreen, WindowSide::kTop);
  options.progress = this;
  const ApplyResult result = apply_transactions(target, *bytes, options);
  p_.windows.message_window_close();
  show_finished(result);
}

void ApplyWindow::transaction(const std::string& header_line, uint64_t) {
  // Columns 3 to 78 are cleared first, or a short header line would leave the end of a longer one
  // standing.
  p_.screen.clear_window(kHeaderColumn, kHeaderRow, kHeaderColumn + kHeaderWidth - 1,
                         kHeaderRow);
  p_.screen.set_position(kHeaderRow, kHeaderColumn);
  p_.screen.put_text(std::string_view(header_line).substr(0, kHeaderWidth));
}

bool ApplyWindow::stop_requested() {
  // A raised break flag stops without a question; only the cancel key leads to one. After a no,
  // the apply screen is put up again.
  if (!p_.env.break_flag().is_raised() && !p_.keyboard.take_cancel()) return false;
  const bool stop =
      p_.env.break_flag().is_raised() || p_.dialogs.ask_yes_no(kStopScreen);
  if (!stop) p_.messages.message(kWindowScreen, WindowSide::kTop);
  return stop;
}

void ApplyWindow::show_finished(const ApplyResult& result) {
  p_.messages.message(kFinishedScreen, WindowSide::kTop);
  const auto count_at = [&](int row, size_t n) {
    p_.screen.set_position(row, kCountColumn);
    p_.screen.put_text(std::to_string(n));
  };
  count_at(kAppliedRow, static_cast<size_t>(result.applied));
  count_at(kRefusedRow, result.rejected.size());
  if (result.stopped) {
    p_.screen.set_position(kStoppedRow, kHeaderColumn);
    p_.messages.show_text(kStoppedText);
  }
  p_.keyboard.wait_any_key();
  p_.windows.message_window_close();
}

}  // namespace zq
