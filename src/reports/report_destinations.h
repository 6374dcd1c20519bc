// The destinations of a report run: the screen (a viewer kept for paging
// once the run ends), the report file and the printer, behind the sink
// the run writes to.
//
//   output            screen               report file         printer
//   text              display attributes   plain, or raw codes  the bytes
//   attributes        display attribute    raw file: codes      -
//   raw bytes         -                    unchanged            unchanged
//   line end          next line, pause     13 10                13 10
//   printer margin    -                    -                    blanks
//   form feed         -                    12                   13 12
//   page separator    line of hyphens      -                    -
//
// In a batch run (the console through the operating system) the screen's
// text goes to standard output as it comes, with no viewer.
//
// Printer bytes go through the printer channel (translation table, the
// report's port, the fix-printer prompt). While the screen is not a
// destination, the count of records written stands at row 1, column 30.
//
// Lifecycle: open() (the run starts only when it answers true) -> the
// run writes and asks stop_requested() after each record -> finish().

#ifndef ZQ_REPORTS_REPORT_DESTINATIONS_H_
#define ZQ_REPORTS_REPORT_DESTINATIONS_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "console/dialogs.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/output.h"
#include "console/screen.h"
#include "console/windows.h"
#include "platform/env.h"
#include "reports/printer_channel.h"
#include "reports/report_file.h"
#include "reports/report_sink.h"
#include "reports/report_store.h"
#include "reports/report_viewer.h"

namespace zq {

// What the destinations take from the report and the program at the
// start of a run.
struct ReportRunSettings {
  int destinations = kReportScreen;
  bool overwrite = false;
  // The file receives the raw byte codes (raw_report_codes.h).
  bool raw_file = false;
  int printer_port = 1;
  std::string file_name;           // as the report stores it
  std::string database_directory;  // the report file must lie inside it
  int top_margin = 0;
  int left_margin = 0;
  int page_gap = 0;
  // Wait for a key after every screenful written to the screen.
  bool screen_pause = false;
  // The resident shell's print interface takes the printer output; it
  // puts its header in front of a raw file. Never present on this system.
  bool shell_print_interface = false;
  // A user watches: the screen pauses, the viewer after the run and the
  // closing messages wait for keys. Off for headless runs.
  bool interactive = true;

  // The settings of `report`, whose database lies in `directory`. The
  // report's option 5 is the screen pause.
  static ReportRunSettings of(const LoadedReport& report, std::string directory);
};

class ReportDestinations final : public ReportSink {
 public:
  static constexpr int kProgressRow = 1;
  static constexpr int kProgressColumn = 30;
  static constexpr int kNoSpaceScreen = 96;
  static constexpr int kCompletedText = 114;
  static constexpr int kStoppedText = 146;
  static constexpr int kCantOpenText = 156;
  static constexpr int kCantCreateText = 157;
  static constexpr int kKeepFileScreen = 208;
  static constexpr int kOutsideDirectoryText = 309;

  struct Parts {
    Env& env;
    Screen& screen;
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
    Dialogs& dialogs;
    Output& output;
    PrinterChannel& printer;
  };

  explicit ReportDestinations(const Parts& parts)
      : p_(parts), viewer_(parts.screen, parts.keyboard) {}

  // Opens the destinations. False, after the message the user has seen,
  // when the run must not start: the file name leaves the database
  // directory, the file cannot be created or opened, the disk is full.
  bool open(const ReportRunSettings& settings);
  // Ends the run: the file closed (and on a stop by the user a new file
  // kept or deleted, as the user answers), the printer given back, the
  // closing message when the output did not go to the screen, and the
  // viewer when it did. After a run that `failed` neither: the run's own
  // message says what happened. REQUIRES: open() answered true.
  void finish(bool failed = false);

  // After the last record of a report without a body, kinds below 3: a
  // form feed (12) to the printer alone.
  void printer_form_feed();

  // The run was stopped: stop_requested() said so, or Esc or F1 was
  // pressed at the screen pause.
  bool stopped() const { return stopped_ != Stop::kNone; }
  const ReportViewer& viewer() const { return viewer_; }

  // ReportSink.
  int destinations() const override { return bits_; }
  void set_destinations(int bits) override;
  void text(std::string_view bytes, ReportText kind) override;
  void attributes(bool bold, bool underline) override;
  void raw_bytes(std::string_view bytes) override;
  void line_end() override;
  void printer_margin(int blanks) override;
  void form_feed() override;
  void screen_page_separator(bool gap_zero) override;
  void progress(uint32_t records) override;
  bool stop_requested() override;

 private:
  enum class Stop : uint8_t { kNone, kUser, kPrinter, kFile };

  bool open_file();
  bool user_answers() const;
  void show_with_name(int text, const std::string& name);
  void show_and_wait(int screen);
  void to_screen(std::string_view bytes);
  void to_file(std::string_view bytes);
  void to_printer(std::string_view bytes);
  void note_file_failure();
  void present_now_and_then();
  uint8_t display_attribute() const;
  bool on(int bit) const { return (bits_ & bit) != 0; }

  Parts p_;
  ReportRunSettings settings_;
  ReportViewer viewer_;
  std::unique_ptr<ReportFile> file_;
  Routing saved_routing_;
  int opened_ = 0;  // the destinations open() set up
  int bits_ = 0;    // the ones now on
  int column_ = 0;  // characters of text since the line began
  bool bold_ = false;
  bool underline_ = false;
  bool file_failure_shown_ = false;
  Stop stopped_ = Stop::kNone;
  uint32_t last_key_tick_ = 0;
  uint32_t last_present_tick_ = 0;
  bool keys_looked_at_ = false;
};

}  // namespace zq

#endif  // ZQ_REPORTS_REPORT_DESTINATIONS_H_
