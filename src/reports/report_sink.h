// Where a report run writes: the three destinations (screen, report file,
// printer) behind one routed character stream. The run decides what is
// written and when a line or page ends; the sink decides how each
// destination receives it (the raw file's byte codes, the printer's left
// margin and form feeds, the screen's page separators and pauses).
//
// The run never writes to a destination that is not on: the sink keeps
// the current destination bits, which code 29 may narrow and widen again
// within the report's own.

#ifndef ZQ_REPORTS_REPORT_SINK_H_
#define ZQ_REPORTS_REPORT_SINK_H_

#include <cstdint>
#include <string_view>

namespace zq {

// Destination bits, as in a report definition's destination flags.
inline constexpr int kReportScreen = 0x01;
inline constexpr int kReportFile = 0x02;
inline constexpr int kReportPrinter = 0x04;

// How a piece of text is sent to a raw report file.
enum class ReportText {
  kPlain,       // characters below 32 or above 126 wrapped as 225, c, 225
  kVerbatim,    // bytes written unchanged (format letter V, include files)
  kPositioned,  // between 142 and the current column, and 143 (letter P)
};

class ReportSink {
 public:
  virtual ~ReportSink() = default;

  // The destination bits now on, and a change of them (code 29).
  virtual int destinations() const = 0;
  virtual void set_destinations(int bits) = 0;

  // Text at the current column of every destination that is on.
  virtual void text(std::string_view bytes, ReportText kind) = 0;
  // Bold and underline for the text that follows (code 66).
  virtual void attributes(bool bold, bool underline) = 0;
  // Bytes for the printer and the report file only, never the screen
  // (code 67).
  virtual void raw_bytes(std::string_view bytes) = 0;
  // Carriage return and line feed; the screen moves to its next line and
  // pauses when its pause option asks for it.
  virtual void line_end() = 0;
  // `blanks` blanks to the printer only, at the start of a printed line.
  virtual void printer_margin(int blanks) = 0;
  // A page ended with the page gap 0: 13 and 12 to the printer, 12 to the
  // file.
  virtual void form_feed() = 0;
  // On the screen only: the line of hyphens between pages (the rest of
  // the line cleared first when `gap_zero`).
  virtual void screen_page_separator(bool gap_zero) = 0;

  // Records written so far, shown while the screen is not a destination.
  virtual void progress(uint32_t records) = 0;
  // The run is to stop: the printer was given up, the user pressed Esc
  // or F1, the report file failed or the disk is full.
  virtual bool stop_requested() = 0;
  // The run has ended, completed or not: what the sink holds back goes
  // out now.
  virtual void finished() {}
};

}  // namespace zq

#endif  // ZQ_REPORTS_REPORT_SINK_H_
