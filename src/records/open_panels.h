// The open panels: a stack of panels in record work, newest on top, each
// with its run-time state, its definition, its data file and its indexes.
//
// Record work opens a panel for every link it follows; storing a record
// that posts into linked records opens the linked panels for as long as
// their records are stored. Both count as open panels. A posting that
// reaches the record a panel of record work holds (the one it edits, or
// the new one it enters) enters that panel instead: it becomes the
// current one while its record is stored, then goes back to its place.
//
// Record numbers are positions in the data file: when a record is deleted
// the last record moves into its slot, and every open state that showed
// one of the two records is told (renumber_after_delete).

#ifndef ZQ_RECORDS_OPEN_PANELS_H_
#define ZQ_RECORDS_OPEN_PANELS_H_

#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

#include "records/panel_definition.h"
#include "records/panel_store.h"
#include "records/record_file.h"
#include "records/record_keys.h"
#include "storage/collation.h"
#include "storage/key_buffer.h"
#include "storage/storage.h"

namespace zq {

// What an open panel does with its record: shows it, edits the stored
// record, or enters a new one.
enum class RecordMode { kViewing, kEditing, kEntering };

// The run-time state of one open panel.
struct PanelState {
  int panel = 0;
  bool through_link = false;
  KeyBuffer link_key;     // the link key it was entered with (typed form)
  KeyBuffer link_search;  // the same in sort form
  bool link_restricted = false;
  int link_index = 0;
  // Record images: the working copy (what is shown and typed into) and
  // the unedited copy (as the record was when editing began).
  std::vector<uint8_t> working;
  std::vector<uint8_t> unedited;
  uint32_t record = 0;  // 0: none
  bool has_record = false;
  RecordMode mode = RecordMode::kViewing;
  int current_index = 0;
  std::bitset<256> modified;
  // The automatic numbers of a new record that are drawn when it is
  // stored: those not reserved when it was started.
  std::bitset<256> numbers_at_store;
  int field = 0;  // index into the field table
  int direction = 1;
  bool leave = false;
  bool redraw = true;
  int pending_message = 0;
  // A message screen to show once no store holds the lock any more (a
  // refusal met inside another store, which a posting set off).
  int pending_screen = 0;
  // Its posting step is running (its record is being stored): postings
  // that step sets off do not reach into its record images.
  bool posting = false;
  // Long texts saved by the editor into the text file while this record
  // is edited: kept when the record is stored, released when it is not.
  std::vector<uint32_t> typed_texts;
};

// One open panel.
struct OpenPanel {
  PanelState state;
  PanelDefinition definition;
  std::unique_ptr<RecordFile> file;
  std::unique_ptr<PanelIndexes> indexes;
};

class OpenPanels {
 public:
  OpenPanels(Storage& storage, PanelStore& panels, const Collation& collation,
             const bool& read_only);

  // Opens panel `number` on top of the stack with the definition `d`; its
  // data file is opened (a data file that cannot be opened is the disk
  // read error) and its index `index` (0: the first) made current. A
  // change of its records or indexes that was interrupted is completed
  // first (data_file_conversion.h), unless the database is read-only or
  // the panel is open already.
  OpenPanel& push(const PanelDefinition& d, int index = 0);
  void pop();
  int size() const { return static_cast<int>(stack_.size()); }
  bool empty() const { return stack_.empty(); }
  OpenPanel& top() { return *stack_.back(); }
  const OpenPanel& top() const { return *stack_.back(); }
  OpenPanel& at(int i) { return *stack_[static_cast<size_t>(i)]; }

  // A panel opened for the life of the object (as push), closed again at
  // its end.
  class Pushed {
   public:
    Pushed(OpenPanels& open, const PanelDefinition& d, int index = 0)
        : open_(open), panel_(open.push(d, index)) {}
    ~Pushed() { open_.pop(); }
    Pushed(const Pushed&) = delete;
    Pushed& operator=(const Pushed&) = delete;
    OpenPanel& panel() { return panel_; }

   private:
    OpenPanels& open_;
    OpenPanel& panel_;
  };

  // Makes open panel `p` the current one (the top of the stack) for the
  // life of the object, then puts it back in its place. Panels opened
  // meanwhile are closed again before it ends.
  class Entered {
   public:
    Entered(OpenPanels& open, OpenPanel& p);
    ~Entered();
    Entered(const Entered&) = delete;
    Entered& operator=(const Entered&) = delete;

   private:
    OpenPanels& open_;
    OpenPanel& p_;
    size_t place_;
  };

  // Reads the panel's definition again from the structure file and gives
  // it to its indexes, so that roots moved by another station or by
  // another open panel of the same panel are seen; the panel's current
  // index stays selected.
  void refresh(OpenPanel& p);

  // Record `deleted` of `panel` is gone and the former last record
  // `moved_from` (0: none moved) is now record `deleted`: states showing
  // either follow. `except` is left alone.
  void renumber_after_delete(int panel, uint32_t deleted, uint32_t moved_from,
                             const OpenPanel* except);

 private:
  PanelDefinition finish_conversion(const PanelDefinition& d);

  Storage& storage_;
  PanelStore& panels_;
  const Collation& collation_;
  const bool& read_only_;
  std::vector<std::unique_ptr<OpenPanel>> stack_;
};

}  // namespace zq

#endif  // ZQ_RECORDS_OPEN_PANELS_H_
