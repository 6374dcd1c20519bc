// What the caller of the long-text editor gives it and gets back, and the
// services the editor asks of the rest of the system while it runs.

#ifndef ZQ_EDITOR_EDITOR_SESSION_H_
#define ZQ_EDITOR_EDITOR_SESSION_H_

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/commands.h"
#include "storage/object_store.h"

namespace zq {

// The settings of the caller, left unchanged by the editor.
struct EditorModes {
  bool designer_mode = false;       // a panel's screen text
  bool report_mode = false;         // a report body
  bool report_layout_mode = false;  // some report texts: several keys differ
  bool field_context = false;       // a long text field being entered
  // 0 or 1: the text may not grow past the window's last row; 2: no limit.
  int window_growth = 2;
  uint16_t start_position = 0;  // where the cursor starts (0: the text start)
};

struct EditRequest {
  uint32_t text = 0;              // the text object, 0 for a new text
  ObjectStore* source = nullptr;  // where `text` is read from
  ObjectStore* target = nullptr;  // where a changed text is saved
  int column = 0;                 // the window's top left corner
  int row = 0;
  int width = 78;
  int height = 20;
  bool no_wrap = false;  // sideways scrolling instead of word wrap
  bool editable = true;  // false: view only
  EditorModes modes;
  uint8_t normal_attribute = 0x07;    // the window's own colour
  uint8_t standard_attribute = 0x70;  // used where a text colour equals it
  // The colours of the attribute sets 0 (none), 1 (bold), 2 (underline)
  // and 3 (both), from the database's display settings.
  std::array<uint8_t, 4> text_colours = {0x07, 0x0F, 0x01, 0x09};
  // The panel of the report being edited (linked reports name it).
  uint8_t report_panel = 0;
};

struct EditResult {
  int result = 0;         // the field-visit result code
  int exit_code = 1;      // 1 left, 2 saved, 3 change on a view-only text
  uint32_t new_text = 0;  // the new object when saved (0: empty text)
  bool saved() const { return exit_code == 2; }
};

// A key as the editor reads it: the translated key, and the scan and
// ASCII codes of the key word (several keys share a command code).
struct EditorKey {
  Key key;
  uint8_t scan = 0;
  uint8_t ascii = 0;
};

inline constexpr uint8_t kScanF5 = 63;
inline constexpr uint8_t kScanF8 = 66;
inline constexpr uint8_t kScanF9 = 67;
inline constexpr uint8_t kScanF10 = 68;
inline constexpr uint8_t kCtrlEnterAscii = 10;

// A field chosen from a panel's field list for a field code: the path of
// field numbers that leads to it, its shown width, its picture and
// whether it is a number or time (a total may be asked for in a footer),
// and its description, which names it to the user.
// The path starts with 1; the link fields followed come next and the
// field's own number last, so a field of the panel itself has a path of
// two bytes.
struct ChosenField {
  std::vector<uint8_t> path;
  uint8_t width = 1;
  std::string picture;
  bool may_total = false;
  uint8_t link_panel = 0;  // the panel the field's link leads to (0: none)
  std::string name = {};
};

// The field list, which the panels own: a field of panel `panel` or,
// through its links, of another panel, chosen with message n shown (0:
// none); nothing when none was chosen.
class FieldChooser {
 public:
  virtual ~FieldChooser() = default;
  virtual std::optional<ChosenField> choose_field(int panel, int message) = 0;
};

// The text a running editor holds, for a host function the editor called
// that works on the text itself (the panel designer puts a new field's
// marker at the cursor and reads which markers a cut takes).
class EditorText {
 public:
  virtual ~EditorText() = default;
  // The data bytes (kind first) of the code the cursor stands on; empty
  // when it stands on none.
  virtual std::vector<uint8_t> code_at_cursor() = 0;
  // Inserts one code (data bytes, kind first) at the cursor, which then
  // stands on it; false, with nothing changed, on a full or view-only
  // text.
  virtual bool insert_code_at_cursor(std::span<const uint8_t> data) = 0;
  // The codes (data bytes each) that a removal now at hand would take:
  // those of the marked block, or without one those of the cursor's line
  // from the cursor on.
  virtual std::vector<std::vector<uint8_t>> codes_to_remove() = 0;
  // The block held for pasting, in stored form (empty when none).
  virtual const std::vector<uint8_t>& held_items() const = 0;
  // Ends the edit once the function returns, as F7 would: the caller
  // then acts on the key that asked for it.
  virtual void end_edit() = 0;
};

// Services of other subsystems.
class EditorHost {
 public:
  virtual ~EditorHost() = default;
  virtual EditorKey read_key() = 0;
  // Message 27: whether to keep the changed text.
  virtual bool keep_changed_text() = 0;
  // A numbered function the editor calls for a key (the attribute and
  // code functions of group 9, the designer's and report editor's
  // functions of groups 3, 4, 8, 10 and 13); false when it refused or the
  // group does not have it. The editor redraws afterwards.
  virtual bool call_function(int function, int group) = 0;
  // Before each key: the status line.
  virtual void update_status() {}
  // The text of the edit that begins, for the host's functions; null when
  // the edit has ended.
  virtual void attach_text(EditorText* text) { (void)text; }

  // Runs the editor's own functions of a group (the codes, attributes
  // and blocks of group 9) as a call into that group.
  virtual void run_in_group(int group, const std::function<void()>& body) {
    (void)group;
    body();
  }
  // Short text t of the system file, as plain characters.
  virtual std::string short_text(int t) {
    (void)t;
    return {};
  }
  // Shows menu message n and reads one key: a digit j with 1 <= j < base,
  // or a letter from "A" for 10 on, chooses entry j; any other key
  // chooses nothing (0).
  virtual int choose_entry(int message, int base) {
    (void)message;
    (void)base;
    return 0;
  }
  // Shows prompt message n and reads a number; nothing when the answer is
  // empty, not a number or Esc.
  virtual std::optional<int> ask_number(int message) {
    (void)message;
    return std::nullopt;
  }
  // Shows prompt message n and reads a text on the line editor; nothing
  // when it is left unchanged or with Esc.
  virtual std::optional<std::string> ask_text(int message) {
    (void)message;
    return std::nullopt;
  }
  // A panel chosen from the panel list with message n shown; nothing
  // when none.
  virtual std::optional<int> choose_panel(int message) {
    (void)message;
    return std::nullopt;
  }
  // Question n; true for yes.
  virtual bool ask_yes_no(int message) {
    (void)message;
    return false;
  }
  // A field of the panel `panel` (or, through links, of another panel),
  // chosen from the field list with message n shown; nothing when none.
  virtual std::optional<ChosenField> choose_field(int panel, int message) {
    (void)panel;
    (void)message;
    return std::nullopt;
  }
  // Message n shown until a key is pressed.
  virtual void notice(int message) { (void)message; }
};

}  // namespace zq

#endif  // ZQ_EDITOR_EDITOR_SESSION_H_
