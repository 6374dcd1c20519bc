// The line at the foot of the screen that counts down long work over a
// panel's records: "Index 3 1234 records to go" while an index is filled,
// the count alone while records are converted to a new layout.

#ifndef ZQ_PANELS_PROGRESS_LINE_H_
#define ZQ_PANELS_PROGRESS_LINE_H_

#include <cstdint>

#include "console/messages.h"
#include "console/screen.h"
#include "records/data_file_conversion.h"

namespace zq {

class ProgressLine {
 public:
  static constexpr int kRow = 24;

  ProgressLine(Screen& screen, Messages& messages)
      : screen_(screen), messages_(messages) {}

  // Clears the line and shows the work: index `index_number`, or, with 0,
  // no index.
  void start(int index_number, uint32_t remaining);
  // The count on the line start() drew.
  void update(uint32_t remaining);

 private:
  Screen& screen_;
  Messages& messages_;
  int count_at_ = 1;
};

// The designer's view of a layout change: the progress line through the
// conversion and each index fill.
class ConversionProgressLine final : public ConversionProgress {
 public:
  ConversionProgressLine(Screen& screen, Messages& messages)
      : line_(screen, messages) {}

  void converted(uint32_t done, uint32_t total) override;
  void indexed(int index_number, uint32_t done, uint32_t total) override;

 private:
  // The work the line shows: -1 none yet, 0 the conversion, else an index.
  void show(int work, uint32_t remaining);

  ProgressLine line_;
  int shown_ = -1;
};

}  // namespace zq

#endif  // ZQ_PANELS_PROGRESS_LINE_H_
