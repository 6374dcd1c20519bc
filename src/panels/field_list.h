// The field list (function 6 of group 8): the fields of a panel, one a
// row, from which the report editor picks the field of a field code. A
// linked field leads on to the fields of the panel its link names, so a
// code may name a field reached through links.
//
// Layout, as the panel list's:
//   rows 0..7   the caller's message, when it names one
//   rows 8..23  16 fields at a time in table order, the cursor line
//               highlighted:
//                 column 2   the field number, 3 wide
//                 column 7   its picture (cut at 20)
//                 column 29  its description (cut at 40)
//                 column 70  for a linked field, an arrow and "P" with
//                            the panel its link leads to
//   row 24      the title of the panel listed, after the link fields
//               followed so far ("3 > 5 >")
//
// What the list covers is put back when it ends.
//
// Keys: Up, Down, PgUp, PgDn, Home and End move as in the panel list;
// Enter or Tab chooses the field under the cursor (on a link marker,
// which holds no value, Enter leads on instead); Right on a linked field
// shows the fields of its target panel, Left goes back to the panel
// before; Esc, F1 and F7 choose nothing.

#ifndef ZQ_PANELS_FIELD_LIST_H_
#define ZQ_PANELS_FIELD_LIST_H_

#include <optional>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/windows.h"
#include "editor/editor_session.h"
#include "records/panel_store.h"
#include "values/national_settings.h"

namespace zq {

class FieldList final : public FieldChooser {
 public:
  static constexpr int kFirstRow = 8;
  static constexpr int kRows = 16;
  static constexpr int kTitleRow = 24;
  static constexpr int kNumberColumn = 2;
  static constexpr int kPictureColumn = 7;
  static constexpr int kPictureWidth = 20;
  static constexpr int kDescriptionColumn = 29;
  static constexpr int kDescriptionWidth = 40;
  static constexpr int kLinkColumn = 70;
  // Link fields a path may follow: a field code holds its path and the
  // picture in at most 255 bytes.
  static constexpr int kMaxLinks = 8;
  static constexpr uint8_t kPathStart = 1;

  struct Parts {
    Screen& screen;
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
    PanelStore& panels;
    const NationalSettings& national;
  };

  explicit FieldList(const Parts& parts) : p_(parts) {}

  std::optional<ChosenField> choose_field(int panel, int message) override;

  // What the list shows and gives for one field.
  struct Line {
    FieldEntry entry;
    std::string picture;
    uint8_t width = 1;
    bool may_total = false;
    uint8_t link_panel = 0;  // 0: no usable link
    std::string description;
  };
  // The lines of a panel's fields, in table order.
  static std::vector<Line> lines_of(const PanelDefinition& panel,
                                    const NationalSettings& national);

 private:
  // One panel of the walk through links.
  struct Level {
    int panel = 0;
    std::vector<Line> lines;
    int selected = 0;
    int first_shown = 0;
  };
  std::optional<ChosenField> walk(int panel);
  bool enter_link(std::vector<Level>& levels, std::vector<uint8_t>& links);
  void draw(const Level& level, const std::vector<uint8_t>& links);

  Parts p_;
};

}  // namespace zq

#endif  // ZQ_PANELS_FIELD_LIST_H_
