// Record work on a panel (function 1 of group 1): the record screen.
//
// The user sees one record of the panel laid out on its screen, moves a
// cursor from field to field, types values, starts new records, changes
// stored ones, stores or abandons them, and follows links into other
// panels, which open on top of the calling one.
//
// Modes of an open panel:
//   0 viewing    the record on screen is the stored one
//   1 editing    typing goes into the working copy; the unedited copy
//                is kept for the update
//   2 new        typing goes into the working copy, not stored yet
//   3, 7         asked for on entry: a new record pre-filled from the
//                link key (3), the first record of the index (7)
//
// Transitions: 0 -> 1 (start editing, or typing where the panel's flags
// say so) -> 0 (commit or cancel); 0 -> 2 (new record, or typing) -> 0.

#ifndef ZQ_PANELS_RECORD_SCREEN_H_
#define ZQ_PANELS_RECORD_SCREEN_H_

#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "console/dialogs.h"
#include "console/function_groups.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/screen_text.h"
#include "console/windows.h"
#include "panels/field_calculations.h"
#include "panels/panel_drawing.h"
#include "panels/panel_store.h"
#include "panels/record_file.h"
#include "panels/record_keys.h"
#include "storage/collation.h"
#include "storage/storage.h"
#include "values/national_settings.h"

namespace zq {

// The run-time state of one open panel.
struct PanelState {
  int panel = 0;
  int index_at_open = 0;
  KeyBuffer saved_key;  // the current record's key, kept while covered
  bool through_link = false;
  KeyBuffer link_key;  // the link key it was entered with (typed form)
  KeyBuffer link_search;  // the same in sort form
  bool link_restricted = false;
  int link_index = 0;
  int from_panel = 0;
  std::vector<uint8_t> working;
  std::vector<uint8_t> unedited;
  uint32_t record = 0;  // 0: none
  bool has_record = false;
  int mode = 0;
  int current_index = 0;
  std::bitset<256> modified;
  int field = 0;  // index into the field table
  int direction = 1;
  bool leave = false;
  bool redraw = true;
  int pending_message = 0;
};

class RecordScreen {
 public:
  static constexpr int kMaxOpenPanels = 19;
  static constexpr int kSpatialSteps = 254;

  // Messages.
  static constexpr int kDuplicateKeyScreen = 16;
  static constexpr int kFirstModeText = 15;  // 15 + 2 x mode (+1 through a link)
  static constexpr int kStoreChangesScreen = 27;
  static constexpr int kTypingChoiceScreen = 14;
  static constexpr int kProtectedFieldText = 44;
  static constexpr int kValidationFailedText = 63;
  static constexpr int kNoLinkedRecordText = 67;
  static constexpr int kLinkFoundNothingText = 74;
  static constexpr int kDatabaseLockedText = 98;
  static constexpr int kDiskFullText = 132;
  static constexpr int kRequiredFieldText = 200;
  static constexpr int kDiscardChangesScreen = 215;
  static constexpr int kTooManyPanelsText = 236;
  static constexpr int kNoLinkText = 259;
  static constexpr int kCannotChangeText = 250;
  static constexpr int kIndexInsertError = 133;
  static constexpr int kStackError = 222;

  struct Parts {
    Env& env;
    Storage& storage;
    Screen& screen;
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
    Dialogs& dialogs;
    ScreenText& text;
    PanelStore& panels;
    FunctionGroups& groups;
    FieldCalculations& calculations;
    const Collation& collation;
    const NationalSettings& national;
    // The database may not be changed (opened read-only).
    const bool& read_only;
  };

  explicit RecordScreen(const Parts& parts);
  ~RecordScreen();

  // open_panel: runs record work on the panel until the user leaves it.
  int open_panel(int panel, int start_field = 0, int requested_mode = 0,
                 const KeyBuffer* link_key = nullptr, const KeyBuffer* link_search = nullptr,
                 int link_index = 0);

  int depth() const { return static_cast<int>(stack_.size()); }
  // The innermost open panel, for tests.
  const PanelState* top() const { return stack_.empty() ? nullptr : stack_.back().get(); }

 private:
  // Per open panel: its state, definition, data file and indexes.
  struct Open;

  Open& top_open() { return *opens_.back(); }
  PanelState& state() { return *stack_.back(); }
  const PanelDefinition& panel();

  void run_field_loop();
  void select_current();
  void draw_all();
  void draw_record();
  void show_status();
  int visit_field(const FieldEntry& field);
  int edit_text(const FieldEntry& field, std::vector<uint8_t>& value, bool& changed);
  int edit_number(const FieldEntry& field, std::vector<uint8_t>& value, bool& changed);
  int edit_date_time(const FieldEntry& field, std::vector<uint8_t>& value, bool& changed);
  int read_marker_key();
  void act(int result);
  void move_field(int step);
  void move_spatially(int command);
  void go_to_field(int number);

  void store_field_value(const FieldEntry& field, std::span<const uint8_t> value);
  void recompute_calculated(int timing_from, bool only_untouched);
  void start_new_record();
  void start_editing();
  bool commit_record(bool leaving = false);
  bool store_new_record();
  bool update_stored_record();
  void cancel_edit();
  void follow_link(const FieldEntry& field);
  void show_record(uint32_t number);
  void show_first_record();
  void step_record(bool forward);
  void show_end_record(bool last);
  std::span<const uint8_t> shown_record();
  bool record_in_restriction(uint32_t number);
  void beep() {}
  void notice(int text);
  // Message 16 and the panel number, until a key.
  void show_duplicate();
  bool take_write_lock();
  void release_write_lock();

  Parts p_;
  std::vector<std::unique_ptr<PanelState>> stack_;
  std::vector<std::unique_ptr<Open>> opens_;
};

}  // namespace zq

#endif  // ZQ_PANELS_RECORD_SCREEN_H_
