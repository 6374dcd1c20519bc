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
//   4, 5         asked for by the list of a linked field: the linked
//                panel's list at once; with 4 (the caller is viewing)
//                the chosen record is shown and record work goes on
//                there, with 5 (the caller is editing) the panel is left
//                with the chosen record
//
// Transitions: 0 -> 1 (start editing, or typing where the panel's flags
// say so) -> 0 (commit or cancel); 0 -> 2 (new record, or typing) -> 0.

#ifndef ZQ_PANELS_RECORD_SCREEN_H_
#define ZQ_PANELS_RECORD_SCREEN_H_

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "console/access_checks.h"
#include "console/dialogs.h"
#include "console/function_groups.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/screen_text.h"
#include "console/windows.h"
#include "editor/console_editor_host.h"
#include "editor/long_text_editor.h"
#include "editor/text_buffer.h"
#include "records/field_calculations.h"
#include "panels/data_file_recovery.h"
#include "panels/link_windows.h"
#include "panels/list_window.h"
#include "records/open_panels.h"
#include "panels/panel_drawing.h"
#include "records/panel_store.h"
#include "records/posting.h"
#include "records/record_changes.h"
#include "records/record_entry.h"
#include "records/record_file.h"
#include "records/record_keys.h"
#include "records/record_selection.h"
#include "storage/collation.h"
#include "storage/storage.h"
#include "values/national_settings.h"

namespace zq {

class RecordScreen {
 public:
  static constexpr int kMaxOpenPanels = 19;
  static constexpr int kSpatialSteps = 254;
  // A panel whose window starts above this row is in the upper half.
  static constexpr int kUpperHalfRows = 9;
  static constexpr int kBrowseListMode = 4;
  static constexpr int kLookupListMode = 5;
  // A list of the records a link marker leads to (restricted to its key).
  static constexpr int kMarkerListMode = 8;
  // Scan codes that change what a command means.
  static constexpr uint8_t kUpArrowScan = 0x48;
  static constexpr uint8_t kAltF5Scan = 0x6C;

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
  static constexpr int kNoFieldsText = 12;  // a panel without fields
  static constexpr int kDiscardChangesScreen = 215;
  static constexpr int kTooManyPanelsText = 236;
  static constexpr int kNoLinkText = 259;
  static constexpr int kCannotChangeText = 250;
  static constexpr int kStackError = 222;
  static constexpr int kBatchDeletionScreen = 50;
  static constexpr int kFinishedDeletingText = 91;
  static constexpr int kDeletingText = 92;
  static constexpr int kDeletedCountText = 94;
  static constexpr int kDeletingSelectedText = 234;
  static constexpr int kDeletingUnselectedText = 235;
  static constexpr int kNoReportSelectionText = 217;
  static constexpr int kChangedMeanwhileText = 100;
  static constexpr int kRecordGoneText = 124;
  static constexpr int kIndexRepairText = 125;
  static constexpr int kUnpostDeletedScreen = 274;
  static constexpr int kDeleteLockedText = 32;
  // A key whose function this version does not have yet.
  static constexpr int kNotBuiltText = 307;
  static constexpr int kJournalSetAsideScreen = 341;
  static constexpr int kStoresUnguardedScreen = 342;
  static constexpr int kJournalSetAsideText = 144;
  // The F8 keys (command 51) open the panel designer, function 4 of
  // group 4, with the key's scan code.
  static constexpr int kDesignCommand = 51;
  static constexpr int kDesignGroup = 4;
  static constexpr int kDesignFunction = 4;

  // The result of open_panel when the menu's start key found nothing.
  static constexpr int kStartKeyNotFound = -1;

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
    // Asked before a record is entered, changed or deleted.
    AccessChecks& access;
    // The batch deletion's choice of a report: the saved record selection
    // (stored form) of the report the user chooses for `panel`; empty
    // when none was chosen or it has none.
    std::function<std::vector<uint8_t>(int panel)> report_selection;
  };

  explicit RecordScreen(const Parts& parts);
  ~RecordScreen();

  // After an error abort: the panels that were open are gone.
  void reset();

  // What entering a panel whose data file is missing offers.
  DataFileRecovery& data_file_recovery() { return recovery_; }

  // The record layer under the screen, for record work without it (a
  // transaction file applied, the journal set).
  RecordEntry& entry() { return entry_; }
  RecordChanges& changes() { return changes_; }
  OpenPanels& open_panels() { return open_; }

  // On a database just opened for writing: puts right what a station that
  // stopped during a record operation left (records/undo_journal.h). When
  // the journal did not fit the files, or no journal can be created, the
  // user chooses between working on and leaving: false to leave.
  bool finish_interrupted_change();

  // open_panel: runs record work on the panel until the user leaves it.
  int open_panel(int panel, int start_field = 0, int requested_mode = 0,
                 const KeyBuffer* link_key = nullptr, const KeyBuffer* link_search = nullptr,
                 int link_index = 0);

  // Record work on `panel` from a menu entry: through index `index` (0:
  // the first), from the first record whose key begins with `key` (text
  // as typed; empty: from the first record). False, with nothing opened,
  // when no record has such a key.
  bool open_panel_at_key(int panel, int index, const std::vector<uint8_t>& key);

  int depth() const { return open_.size(); }
  // The innermost open panel, for tests.
  const PanelState* top() const { return open_.empty() ? nullptr : &open_.top().state; }

 private:
  // What the user is shown is read under the shared read lock, never
  // while a key is awaited; after another station's change the open
  // panel's definition is read again.
  ReadLock reading();

  OpenPanel& top_open() { return open_.top(); }
  PanelState& state() { return open_.top().state; }
  const PanelDefinition& panel() { return open_.top().definition; }

  void run_field_loop();
  void select_current();
  void draw_all();
  void draw_record();
  // The record on screen, as the calculations of derived fields read it
  // (stored records by their number, so that their values are cached).
  FieldCalculations::Record shown_record();
  void show_status();
  int visit_field(const FieldEntry& field);
  int edit_text(const FieldEntry& field, std::vector<uint8_t>& value, bool& changed);
  int edit_number(const FieldEntry& field, std::vector<uint8_t>& value, bool& changed);
  int edit_date_time(const FieldEntry& field, std::vector<uint8_t>& value, bool& changed);
  // One key on a field that holds no editable value; a character typed
  // on a long text (`long_text`) is answered on the status line.
  int read_marker_key();
  // A long-text field in the full-screen editor inside the field's area;
  // `value` is the field's text pointer, changed to the new text's.
  int edit_long_text(const FieldEntry& field, std::vector<uint8_t>& value, bool& changed);
  // The texts typed while the record was edited. kTyped: a text the
  // working copy does not name goes back to the text file; kStored: the
  // record took those it names, the others go back; kDiscarded: all go
  // back.
  enum class TypedTexts { kTyped, kStored, kDiscarded };
  void settle_typed_texts(TypedTexts how);
  // Before a store: the typed texts move from the private record scratch
  // store into the shared text file, under the write lock. False when the
  // lock was refused and the user gave up.
  bool move_typed_texts();
  // Gives a typed text back to the store it is in (the text file only
  // under the write lock).
  void release_text(uint32_t pointer);
  // Acts on a field's result. A record stored here leaves `view` holding
  // the read lock its drawing needs (the field loop draws under it).
  void act(int result, ReadLock& view);
  // Whether acting on the result only moves and reads (no store, no
  // window that waits for a key), so that it can share the read lock of
  // the drawing that follows.
  bool only_moves(int result);
  void move_field(int step);
  void move_spatially(int command);
  void go_to_field(int number);

  void store_field_value(const FieldEntry& field, std::span<const uint8_t> value);
  // The calculated fields that read the field just typed take their new
  // values, as far as their timing allows in the mode.
  void recompute_dependents(const FieldEntry& typed);
  void start_new_record();
  // A record entered through a link gets the link key in the key fields
  // of the link's index (a new record, or the empty screen past the last).
  void fill_link_key();
  void start_editing();
  // Stores the record being entered or edited through the record entry
  // (records/record_entry.h); false when it is not stored.
  // With `view_after`, a stored record hands the read lock it was read
  // back under to the caller (who waits for no key while holding it).
  bool commit_record(bool leaving = false, ReadLock* view_after = nullptr);
  // Tells the user why the record entry refused the current panel's
  // record (or leaves it pending, inside another store).
  void answer_refusal(const EntryResult& refusal);
  void cancel_edit();
  void follow_link(const FieldEntry& field);
  // Commands carried out by other function groups; one that no group
  // carries out (yet) leaves a notice for the status line.
  void hand_over(int command);
  bool can_hand_over(int command) const;
  // Result 69 (Shift+F4): the modem dials the number the field shows.
  void dial_field(const FieldEntry& field);
  // The field's link, when another panel may be opened through it; else
  // nothing, after message 236 (too many open) or 259 (no link).
  std::optional<LinkDefinition> link_to_open(const FieldEntry& field);
  // The hooks every list of the open panel shares: its definition read
  // again, derived columns computed.
  ListWindow::Hooks list_hooks();
  // Result 35: the list window of the panel, or of the linked panel.
  void open_list(const FieldEntry& field);
  void open_own_list(const FieldEntry& field);
  void open_linked_list(const FieldEntry& field);
  // The list of a panel opened for it (requested modes 4 and 5).
  void run_entry_list();
  // The chosen linked record's key values (its key in the link's index,
  // typed form) into the link's key fields.
  void take_linked_values(const LinkDefinition& link, const KeyBuffer& chosen);
  // Result 16: deleting the record on screen, or the batch deletion.
  void delete_command();
  void delete_current();
  // Deletes the open panel's current record and shows the one after it;
  // a refused lock leaves message 32 pending.
  EntryResult delete_open_record();
  void delete_selected();
  // The batch deletion's walk over the open panel's records under the
  // write lock: every record `qualifies` accepts is deleted; the index
  // order of `walk_index` (0: from the last record back), kept to the
  // selection's leading range when `range` is given. Returns the number
  // deleted; Esc stops it.
  int delete_records(const std::function<bool(std::span<const uint8_t>)>& qualifies,
                     int walk_index, const RecordSelection::IndexRange* range, bool unpost,
                     const std::function<void(int)>& show_count);
  // Shows the record delete_record named, within the link restriction.
  void show_after_delete(uint32_t next);
  // Deletes the open panel's current record from a list window; the
  // record shown afterwards, or nothing when it was not deleted.
  std::optional<uint32_t> delete_listed_record();
  void draw_behind(std::span<const uint8_t> record);
  void show_record(uint32_t number);
  void show_first_record();
  void step_record(bool forward);
  void show_end_record(bool last);
  bool record_in_restriction(uint32_t number);
  void beep() {}
  void notice(int text);
  // Message 16 and the panel number, until a key.
  void show_duplicate();
  // Message 98 while the write lock is refused: true to try again, false
  // when the user gives up (Esc).
  bool ask_lock_retry();
  ListRestriction restriction();

  Parts p_;
  // The key a menu entry opens the next panel at (open_panel_at_key).
  std::optional<KeyBuffer> start_key_;
  DataFileRecovery recovery_;
  OpenPanels open_;
  RecordChanges changes_;
  Posting posting_;
  RecordEntry entry_;
  ListWindow list_;
  LinkWindows link_windows_;
  // The key (typed form, in the calling link's index) of the record chosen
  // in a list of requested mode 4 or 5, taken while it was chosen.
  std::optional<KeyBuffer> chosen_;
  // The scan code of the key that asked for the designer on the open
  // panel, which is left for it (0: none).
  uint8_t design_scan_ = 0;
  int design_field_ = 0;  // the field the cursor was on then
  // The locks' count of changes seen when the open panel was selected.
  uint64_t selected_at_changes_ = 0;
  // The editor of long-text fields.
  TextBuffer text_buffer_{p_.storage.files()};
  ConsoleEditorHost editor_host_{p_.keyboard, p_.dialogs, nullptr, p_.groups,
                                 [this] { editor_notice(); }};
  LongTextEditor long_text_editor_{text_buffer_, p_.screen, editor_host_};
  void editor_notice();
};

}  // namespace zq

#endif  // ZQ_PANELS_RECORD_SCREEN_H_
