// Link windows: a link field whose link has option 0x10 shows the records
// its link leads to in a rectangle of the calling panel, one record a
// line, redrawn whenever the calling panel's record changes.
//
// The rectangle is the link's window layout (panel_definition.h): flags
// (bit 0: a frame inside the rectangle, bit 1: start where the window
// started the last time), column and row from the panel origin, width;
// it reaches down to row 24. The columns are the field's property 11
// column list (list_columns.h), else the key fields of the link's index
// after those the link key fixes.

#ifndef ZQ_PANELS_LINK_WINDOWS_H_
#define ZQ_PANELS_LINK_WINDOWS_H_

#include <cstdint>
#include <map>
#include <span>
#include <utility>

#include "console/screen.h"
#include "console/windows.h"
#include "records/panel_definition.h"
#include "records/panel_store.h"
#include "storage/collation.h"
#include "storage/key_buffer.h"
#include "storage/storage.h"
#include "values/national_settings.h"

namespace zq {

class LinkWindows {
 public:
  static constexpr uint8_t kFramed = 0x01;
  static constexpr uint8_t kFromLastPosition = 0x02;

  struct Parts {
    Screen& screen;
    Windows& windows;
    Storage& storage;
    PanelStore& panels;
    const Collation& collation;
    const NationalSettings& national;
    // The database may not be changed (its data files open read-only).
    const bool& read_only;
  };

  explicit LinkWindows(const Parts& parts) : p_(parts) {}

  // draw_link_windows: the link windows of `panel` for its record
  // `record`.
  void draw(const PanelDefinition& panel, std::span<const uint8_t> record);

 private:
  void draw_one(const PanelDefinition& panel, const FieldEntry& field, const LinkDefinition& link,
                std::span<const uint8_t> record);

  Parts p_;
  // Per (panel, field): the key of the record the window started with.
  std::map<std::pair<int, int>, KeyBuffer> started_;
};

}  // namespace zq

#endif  // ZQ_PANELS_LINK_WINDOWS_H_
