// The list window: several records of one index, one a line in key order,
// with a highlighted cursor line, in the six text rows of the message
// window (rows 18..23 when the current field is in the upper part of the
// screen, else rows 1..6), columns 1..78.
//
// Typing searches incrementally: the typed text (upper case) is encoded
// for the current key field, after the key fields before it taken from
// the record at the cursor, and the list jumps to the first key not less
// than that. Cursor keys scroll, Enter takes the record at the cursor,
// Esc gives up, Del deletes the record at the cursor.
//
// The list reads under the shared read lock, a key at a time, and never
// while it waits for one; when another station has changed the database
// meanwhile, the list is filled afresh around the record at the cursor,
// found again by its key (a deletion may have renumbered it).
//
// Lines are counted 0..5. The window is filled around the record at the
// cursor, normally on line 3; with no record before it the cursor line is
// 1 and line 0 shows the start-of-list text, with none after it the
// cursor line is 4 and line 5 shows the end-of-list text; where the index
// ends inside the window for any other reason the line past its last
// (before its first) record shows the end (start) text.
//
// Keys:
//   character            appended to the search text (at most 78)
//   Backspace            shortens it; when it is empty, the search goes
//                        back to the key field before
//   Tab                  the search goes on with the next key field (the
//                        ones before it from the record at the cursor)
//   Up, Down             one line; after Home six; after Home Home the
//                        first or last record
//   PgUp, PgDn           six lines
//   Left, Right          the whole panel with the record at the cursor
//                        until a key
//   Enter                that record is chosen
//   Esc, F1, F7          nothing is chosen
//   Del                  the record at the cursor is deleted, when the
//                        caller allows it (message 123 asks first)
//   Shift+F4             the number shown on the cursor line is dialled

#ifndef ZQ_PANELS_LIST_WINDOW_H_
#define ZQ_PANELS_LIST_WINDOW_H_

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/dialogs.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/windows.h"
#include "panels/list_columns.h"
#include "records/open_panels.h"
#include "storage/collation.h"
#include "storage/storage.h"
#include "values/national_settings.h"

namespace zq {

class ListWindow {
 public:
  static constexpr int kLines = 6;
  static constexpr int kCursorLine = 3;
  static constexpr int kLeftColumn = 1;
  static constexpr int kWidth = 78;
  static constexpr int kPageLines = 6;
  static constexpr int kMaxSearchLength = 78;

  static constexpr int kStartOfListText = 6;
  static constexpr int kEndOfListText = 7;
  static constexpr int kNothingToListText = 99;
  static constexpr int kDeleteRecordScreen = 123;
  // The list's own help (F3 while it waits for a key).
  static constexpr int kHelpScreen = 61;

  struct Parts {
    Screen& screen;
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
    Dialogs& dialogs;
    Storage& storage;
    const Collation& collation;
    const NationalSettings& national;
  };

  // What the list asks of its caller.
  struct Hooks {
    // A move reached this record: it becomes the record shown behind.
    std::function<void(uint32_t record)> show_behind;
    // Left, Right: the whole panel with this record, until a key.
    std::function<void(uint32_t record)> show_whole;
    // Del: deletes the record (the user has said yes); the record shown
    // afterwards (0: none), or nothing when it was not deleted. Empty:
    // records may not be deleted here.
    std::function<std::optional<uint32_t>(uint32_t record)> delete_record;
    // The shown value of a derived column.
    std::function<std::string(const FieldEntry& field, std::span<const uint8_t> record)>
        derived_text;
    // Another station changed the database: the panel's definition is
    // read again (its index roots may have moved).
    std::function<void()> reload;
    // Shift+F4: dials the number shown on the line at (row, col) whose
    // fields are shown in the given widths, one column apart.
    std::function<void(int row, int col, std::span<const int32_t> widths)> dial;
  };

  // The record chosen, with the read lock it was chosen under: the caller
  // shows it before another station can move another record into its
  // slot.
  struct Choice {
    uint32_t record;
    ReadLock reading;
  };

  explicit ListWindow(const Parts& parts) : p_(parts) {}

  // Runs the list over p's records in the layout's index, starting at
  // record `start` (0 or a record outside p's link restriction: the first
  // one), with the search on key field `search_field` of the index. The
  // chosen record, or nothing: given up, or nothing to list (message 99
  // was shown).
  std::optional<Choice> run(OpenPanel& p, const ListLayout& layout, int search_field,
                            uint32_t start, WindowSide side, const Hooks& hooks);

 private:
  struct Line {
    enum Kind : uint8_t { kBlank, kRecord, kStart, kEnd } kind = kBlank;
    uint32_t record = 0;
  };
  class Session;

  Parts p_;
};

// The text a field shows in a list line (long texts: their first line).
std::string list_value_text(Storage& storage, const PanelDefinition& panel,
                            const FieldEntry& field, std::span<const uint8_t> record,
                            const NationalSettings& national);

}  // namespace zq

#endif  // ZQ_PANELS_LIST_WINDOW_H_
