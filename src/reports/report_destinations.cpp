/*
 * Sends the output of a report run to the screen, a disk file and the printer at once. open()
 * fixes the set of destinations and saves the output routing; the writing methods then pass each
 * piece to the destinations whose bits are on, sharing the column and the bold and underline
 * state. Failures and the user's wish to stop are not returned by most writing calls but gathered
 * in stopped_, which the run has to poll through stop_requested(). After a successful open(),
 * finish() closes the file, releases the printer and restores the routing.
 */
#include "reports/report_destinations.h"

#include "platform/dos_path.h"
#include "reports/raw_report_codes.h"

namespace zq {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kPrinterFormFeed = "\r\f";
constexpr std::string_view kFormFeed = "\f";

}  // namespace

ReportRunSettings ReportRunSettings::of(const LoadedReport& report,
                                        std::string directory) {
  const ReportDefinition& d = report.definition;
  ReportRunSettings s;
  s.destinations = d.destination();
  s.overwrite = (d.destination_flags() & ReportDefinition::kOverwrite) != 0;
  // Kinds 3 and 4 count as raw even when the stored flag is clear, so a definition that never went
  // through force_destination() still works.
  s.raw_file = (d.kind_flags() & ReportDefinition::kRawFile) != 0 || d.kind() == 3 ||
               d.kind() == 4;
  s.printer_port = d.printer_port() == 0 ? 1 : d.printer_port();
  s.file_name = report.file_name;
  s.database_directory = std::move(directory);
  s.top_margin = d.top_margin();
  s.left_margin = d.left_margin();
  s.page_gap = d.page_gap();
  s.screen_pause = (d.destination_flags() & ReportDefinition::kOptionFive) != 0;
  return s;
}

bool ReportDestinations::open(const ReportRunSettings& settings) {
  settings_ = settings;
  // opened_ stays as the outer limit for the whole run, while bits_ may change with
  // set_destinations().
  opened_ = settings.destinations & (kReportScreen | kReportFile | kReportPrinter);
  if (opened_ == 0) opened_ = kReportScreen;
  bits_ = opened_;
  column_ = 0;
  bold_ = underline_ = false;
  file_failure_shown_ = false;
  stopped_ = Stop::kNone;
  keys_looked_at_ = false;
  saved_routing_ = p_.output.routing();

  // Tried before the printer and the routing are touched, so a failure has nothing to undo but the
  // bits.
  if (on(kReportFile) && !open_file()) {
    opened_ = bits_ = 0;
    return false;
  }
  // Has to come before any report text, as it is the header of the raw file.
  if (on(kReportFile) && settings.raw_file && settings.shell_print_interface) {
    const auto header = shell_print_header(settings.top_margin, settings.page_gap,
                                           settings.left_margin);
    to_file(
        std::string_view(reinterpret_cast<const char*>(header.data()), header.size()));
  }
  p_.printer.set_port(settings.printer_port);
  p_.printer.clear_status();
  Routing routing = saved_routing_;
  routing.printer = on(kReportPrinter);
  p_.output.set_routing(routing);

  if (on(kReportScreen)) {
    viewer_.start(settings.screen_pause && settings.interactive);
  } else {
    // The count of records stands alone under the status line.
    p_.windows.clear_from_row(ReportViewer::kTopRow);
  }
  return true;
}

bool ReportDestinations::open_file() {
  const std::optional<std::string> inside =
      path_inside(settings_.database_directory, settings_.file_name);
  if (!inside) {
    show_with_name(kOutsideDirectoryText, settings_.file_name);
    return false;
  }
  const std::string path = resolve_existing_path(p_.env, *inside);
  // Measured first, so that a full disk leaves an old file as it was.
  if (ReportFile::free_blocks(p_.env, path) == uint64_t{0}) {
    show_and_wait(kNoSpaceScreen);
    return false;
  }
  Result<std::unique_ptr<ReportFile>> opened = ReportFile::open(
      p_.env, path,
      settings_.overwrite ? ReportFile::Mode::kOverwrite : ReportFile::Mode::kAppend);
  if (!opened) {
    show_with_name(settings_.overwrite ? kCantCreateText : kCantOpenText,
                   settings_.file_name);
    return false;
  }
  file_ = std::move(opened).value();
  return true;
}

// After Ctrl-Break the program is ending: nothing more is asked, so that
// the run still closes its file and gives back the printer.
bool ReportDestinations::user_answers() const {
  return settings_.interactive && !p_.env.break_flag().is_raised();
}

void ReportDestinations::show_with_name(int text, const std::string& name) {
  p_.messages.message_text(text);
  p_.screen.put_text(name);
  if (user_answers()) p_.keyboard.wait_any_key();
  p_.windows.message_window_close();
}

void ReportDestinations::show_and_wait(int screen) {
  p_.messages.message(screen);
  if (user_answers()) p_.keyboard.wait_any_key();
  p_.windows.message_window_close();
}

// Shows a file error once per run. Both stop_requested() and finish() call it, and the flag keeps
// the second call quiet; file_ must still be set to read the error.
void ReportDestinations::note_file_failure() {
  if (file_failure_shown_ || !file_ || file_->error() == kDosOk) return;
  file_failure_shown_ = true;
  if (file_->error() == kDosDiskFull) {
    show_and_wait(kNoSpaceScreen);
  } else {
    show_with_name(kCantCreateText, settings_.file_name);
  }
}

// The order matters: closing can bring up a last write error, so the failure is noted after
// close(), and the path is needed for removal before file_ is reset. The printer is closed before
// its status is cleared and its port given up.
void ReportDestinations::finish(bool failed) {
  if (file_) {
    (void)file_->close();
    note_file_failure();
    // A stop by the printer counts as the user's here. After a file error no question is asked,
    // and a file that created() does not report as made by this run is never removed.
    const bool by_user = stopped_ == Stop::kUser || stopped_ == Stop::kPrinter;
    if (by_user && file_->created() && user_answers() &&
        !p_.dialogs.ask_yes_no(kKeepFileScreen)) {
      (void)p_.env.remove_file(file_->path());
    }
    file_.reset();
  }
  // Bytes the port still holds go out (with the prompt when it fails).
  p_.printer.close();
  p_.printer.clear_status();
  p_.printer.set_port(0);
  p_.output.set_routing(saved_routing_);

  if (failed) {
    // The run's own message follows; nothing here may call it completed.
  } else if ((opened_ & kReportScreen) == 0) {
    // The two line ends go out under a default Routing instead of the saved one, which is put back
    // before the message.
    Routing screen_only;
    p_.output.set_routing(screen_only);
    p_.output.newline();
    p_.output.newline();
    p_.output.set_routing(saved_routing_);
    p_.messages.message_text(stopped() ? kStoppedText : kCompletedText);
    if (user_answers()) p_.keyboard.wait_any_key();
    p_.windows.message_window_close();
  } else if (user_answers() && !p_.output.console_via_dos()) {
    viewer_.view();
  }
  // With opened_ at 0, a later set_destinations() can turn nothing on.
  opened_ = bits_ = 0;
}

// Destinations that were not opened cannot be added: with 5 opened, a request for 7 gives 5.
void ReportDestinations::set_destinations(int bits) { bits_ = bits & opened_; }

uint8_t ReportDestinations::display_attribute() const {
  const ScreenAttributes& a = p_.screen.attributes();
  if (bold_ && underline_) return a.extra2;
  if (bold_) return a.highlight;
  if (underline_) return a.extra1;
  return a.normal;
}

// The result of the write is dropped on purpose; stop_requested() finds the failure through
// file_->error().
void ReportDestinations::to_file(std::string_view bytes) {
  if (file_) (void)file_->write(bytes);
}

void ReportDestinations::to_printer(std::string_view bytes) {
  for (char c : bytes) p_.printer.print_byte(static_cast<uint8_t>(c));
}

void ReportDestinations::to_screen(std::string_view bytes) {
  if (p_.output.console_via_dos()) {
    p_.env.console().write_stdout(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  } else {
    viewer_.put(bytes, display_attribute());
  }
}

// The raw coding needs the column where the text starts, so column_ is advanced last. It grows by
// the byte count whichever destinations are on.
void ReportDestinations::text(std::string_view bytes, ReportText kind) {
  if (on(kReportScreen)) to_screen(bytes);
  if (on(kReportFile)) {
    if (settings_.raw_file) {
      std::string coded;
      append_raw_text(coded, bytes, kind, column_);
      to_file(coded);
    } else {
      to_file(bytes);
    }
  }
  if (on(kReportPrinter)) to_printer(bytes);
  column_ += static_cast<int>(bytes.size());
}

// The raw file receives codes for the step from the old state to the new, so the old one must be
// read before it is overwritten. The screen takes up the new state with the next text, through
// display_attribute().
void ReportDestinations::attributes(bool bold, bool underline) {
  if (on(kReportFile) && settings_.raw_file) {
    std::string coded;
    append_raw_attributes(coded, bold_, underline_, bold, underline);
    to_file(coded);
  }
  bold_ = bold;
  underline_ = underline;
}

// Bypasses the screen and leaves column_ alone, so these bytes do not count as printed width.
void ReportDestinations::raw_bytes(std::string_view bytes) {
  if (on(kReportFile)) to_file(bytes);
  if (on(kReportPrinter)) to_printer(bytes);
}

// When the viewer answers false, the stop is only recorded: the file and the printer still get
// this line end, and the run learns of it at the next stop_requested().
void ReportDestinations::line_end() {
  if (on(kReportScreen)) {
    if (p_.output.console_via_dos()) {
      to_screen(kLineEnd);
    } else if (!viewer_.line_end()) {
      stopped_ = Stop::kUser;
    }
  }
  if (on(kReportFile)) to_file(kLineEnd);
  if (on(kReportPrinter)) to_printer(kLineEnd);
  column_ = 0;
}

// The blanks are not added to column_, which counts report text only.
void ReportDestinations::printer_margin(int blanks) {
  if (on(kReportPrinter) && blanks > 0)
    to_printer(std::string(static_cast<size_t>(blanks), ' '));
}

// The printer gets a carriage return before the form feed, the file the form feed alone.
void ReportDestinations::form_feed() {
  if (on(kReportPrinter)) to_printer(kPrinterFormFeed);
  if (on(kReportFile)) to_file(kFormFeed);
  column_ = 0;
}

void ReportDestinations::printer_form_feed() {
  if (on(kReportPrinter)) to_printer(kFormFeed);
}

void ReportDestinations::screen_page_separator(bool gap_zero) {
  if (!on(kReportScreen)) return;
  if (p_.output.console_via_dos()) {
    to_screen(
        std::string(Screen::kColumns, static_cast<char>(ReportViewer::kSeparator)));
    to_screen(kLineEnd);
  } else if (!viewer_.page_separator(gap_zero)) {
    stopped_ = Stop::kUser;
  }
}

// Looks at opened_, not bits_, so the count stays off the screen of a run that opened the viewer,
// even while the screen is switched off. The trailing blank covers a leftover digit when a shorter
// number follows.
void ReportDestinations::progress(uint32_t records) {
  if ((opened_ & kReportScreen) != 0) return;
  p_.screen.set_position(kProgressRow, kProgressColumn);
  p_.screen.put_text(std::to_string(records) + " ");
  present_now_and_then();
}

// Presents at most once per tick. The test is for a different tick, not a later one, so a tick
// count that starts over does no harm.
void ReportDestinations::present_now_and_then() {
  const uint32_t tick = p_.env.ticks();
  if (tick == last_present_tick_) return;
  last_present_tick_ = tick;
  p_.screen.present();
}

// The first reason found is kept and later calls just repeat it. The order decides which one
// finish() sees: if printer and file have both failed, the stop is kPrinter, and the question
// about keeping the file can still come.
bool ReportDestinations::stop_requested() {
  if (stopped_ == Stop::kNone) {
    if (p_.printer.status() != 0) {
      stopped_ = Stop::kPrinter;
    } else if (file_ && file_->error() != kDosOk) {
      stopped_ = Stop::kFile;
    } else if (p_.env.break_flag().is_raised()) {
      stopped_ = Stop::kUser;
    } else {
      // The keyboard is looked at once a tick, not for every record.
      const uint32_t tick = p_.env.ticks();
      // keys_looked_at_ makes the first call of a run look at the keyboard, whatever tick an
      // earlier run left behind.
      if (!keys_looked_at_ || tick != last_key_tick_) {
        keys_looked_at_ = true;
        last_key_tick_ = tick;
        if (p_.keyboard.take_cancel()) stopped_ = Stop::kUser;
      }
    }
    // The Esc that gave up the printer stays waiting; it has done its work.
    if (stopped_ == Stop::kPrinter) (void)p_.keyboard.take_cancel();
    note_file_failure();
    present_now_and_then();
  }
  return stopped_ != Stop::kNone;
}

}  // namespace zq
