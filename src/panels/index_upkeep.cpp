#include "panels/index_upkeep.h"

#include <algorithm>
#include <string>

#include "panels/panel_drawing.h"
#include "panels/progress_line.h"
#include "records/field_value.h"

namespace zq {

// The panels of the open database: the definition of the current one is
// loaded here, and written back through the panel store.
class IndexUpkeep::Panels final : public MaintenancePanels {
 public:
  explicit Panels(const Parts& p) : p_(p) {}

  std::vector<int> panel_numbers() override { return p_.panels.numbers(); }
  int current_panel() override { return loaded_ ? loaded_->number() : 0; }

  void select_panel(int panel) override {
    file_.reset();
    if (panel == 0) {
      loaded_.reset();
      return;
    }
    // A panel that cannot be read is the error of a missing panel.
    loaded_ = p_.panels.definition(panel);
    if (!loaded_) p_.panels.select(panel);
    pointer_ =
        p_.storage.structure_store().array_get(panel, PanelStore::kPanelListRoot);
  }

  // The cached form is made again from the definition when it is next
  // needed: the old one is dropped.
  void rebuild_cached_form() override {
    const uint32_t cached = loaded_->u24(PanelDefinition::kCachedFormAt);
    if (cached == 0) return;
    const StructureChange change(p_.storage.locks());
    if (!change.held()) return;  // made again another time
    p_.storage.structure_store().free(cached);
    loaded_->set_u24(PanelDefinition::kCachedFormAt, 0);
    write_definition();
    if (change.ends_here()) p_.storage.files().flush(kStructureFileNumber);
  }

  std::span<uint8_t> index_list() override { return loaded_->index_list_bytes(); }
  uint64_t index_list_position() override {
    return ObjectStore::definition_position(
        pointer_, loaded_->u16(PanelDefinition::kIndexListAt));
  }

  // What maintenance changes (the index list, the cached form) goes into
  // the definition as it is stored now, read under the structure lock the
  // caller holds: the rest of the loaded copy may be older than a number
  // another station reserved since. A stored definition whose index list
  // differs in size is not the one loaded: the loaded one is written, as
  // it always was.
  void write_definition() override {
    std::optional<PanelDefinition> stored = p_.panels.definition(loaded_->number());
    if (stored && stored->index_list_bytes().size() == loaded_->index_list_bytes().size()) {
      std::ranges::copy(loaded_->index_list_bytes(), stored->index_list_bytes().begin());
      stored->set_u24(PanelDefinition::kCachedFormAt,
                      loaded_->u24(PanelDefinition::kCachedFormAt));
      p_.panels.save(*stored);
    } else {
      p_.panels.save(*loaded_);
    }
    pointer_ = p_.storage.structure_store().array_get(loaded_->number(),
                                                      PanelStore::kPanelListRoot);
  }

  bool open_data_file() override {
    file_.emplace(p_.storage, *loaded_, p_.panels.data_file_path(*loaded_));
    return file_->is_open();
  }
  void close_data_file() override {
    file_.reset();
    p_.storage.files().close(data_file_number(loaded_->number()));
  }

  KeyFields& read_record(uint32_t record) override {
    record_ = file_->read(record);
    fields_.emplace(*loaded_, record_, p_.storage);
    return *fields_;
  }
  // The record screen reads its records when it shows them; nothing is
  // held here.
  void reread_current_record() override {}

  const PanelDefinition* loaded() const { return loaded_ ? &*loaded_ : nullptr; }

 private:
  Parts p_;
  std::optional<PanelDefinition> loaded_;
  uint32_t pointer_ = 0;
  std::optional<RecordFile> file_;
  std::vector<uint8_t> record_;
  std::optional<RecordKeyFields> fields_;
};

// Progress on the bottom row, over the panel being worked on.
class IndexUpkeep::Display final : public MaintenanceDisplay {
 public:
  Display(const Parts& p, const Panels& panels) : p_(p), panels_(panels) {}

  void show_text(int number) override {
    p_.messages.message_text(number);
    p_.screen.present();
  }

  void draw_panel() override {
    const PanelDefinition* panel = panels_.loaded();
    if (panel == nullptr) return;
    PanelDrawing d{p_.screen,
                   p_.text,
                   p_.windows,
                   p_.national,
                   [this](uint32_t pointer) { return p_.panels.object(pointer); },
                   [](uint32_t) { return std::vector<uint8_t>{}; },
                   [](const FieldEntry&) { return std::string(); }};
    zq::draw_panel(d, *panel, empty_record(*panel));
  }

  void show_progress(int index_number, uint32_t remaining) override {
    line_.start(index_number, remaining);
  }

  void show_remaining(uint32_t remaining) override { line_.update(remaining); }

  void report_duplicate() override {
    p_.keyboard.error_signal();
    p_.screen.set_position(0, 0);
    p_.messages.show_text(kDuplicateKeyText);
    p_.keyboard.wait_any_key();
  }

  // Only an Esc or F1 that arrives during the work cancels it, and then
  // the whole operation: the request is kept once seen.
  void begin_cancel_watch() override {
    p_.keyboard.flush_keys();
    cancelled_ = false;
  }
  bool cancel_requested() override {
    if (!cancelled_) cancelled_ = p_.keyboard.take_cancel();
    return cancelled_;
  }
  void pause(int units) override { p_.program.pause(units); }

 private:
  Parts p_;
  const Panels& panels_;
  ProgressLine line_{p_.screen, p_.messages};
  bool cancelled_ = false;
};

IndexUpkeep::IndexUpkeep(const Parts& parts) : p_(parts) {}
IndexUpkeep::~IndexUpkeep() = default;

IndexMaintenance& IndexUpkeep::maintenance() {
  if (!maintenance_) {
    panels_ = std::make_unique<Panels>(p_);
    display_ = std::make_unique<Display>(p_, *panels_);
    maintenance_ = std::make_unique<IndexMaintenance>(
        p_.storage, p_.storage.index_engine(), p_.collation, *panels_, *display_);
  }
  return *maintenance_;
}

bool IndexUpkeep::rebuild_all() {
  IndexMaintenance& m = maintenance();
  if (m.maintenance_marker() != 0 &&
      m.rebuild_pass_state() == IndexMaintenance::kNoPass) {
    m.set_rebuild_pass_state(IndexMaintenance::kFirstSweep);
  }
  const bool done = m.rebuild_all_indexes();
  p_.windows.message_window_close();
  return done;
}

bool IndexUpkeep::build_index_file() {
  IndexMaintenance& m = maintenance();
  m.set_rebuild_pass_state(IndexMaintenance::kNoPass);
  const bool done = m.rebuild_all_indexes();
  p_.windows.message_window_close();
  return done;
}

bool IndexUpkeep::build_new_indexes(int panel) {
  IndexMaintenance& m = maintenance();
  panels_->select_panel(panel);
  // The records are read, and counted, through the open data file.
  const bool done = panels_->open_data_file() && m.build_new_indexes();
  panels_->select_panel(0);
  return done;
}

bool IndexUpkeep::rebuild_panel(int panel) {
  IndexMaintenance& m = maintenance();
  panels_->select_panel(panel);
  const bool done = panels_->open_data_file() && m.rebuild_panel_indexes();
  panels_->select_panel(0);
  return done;
}

bool IndexUpkeep::reset_for_missing_data_file(int panel) {
  IndexMaintenance& m = maintenance();
  panels_->select_panel(panel);
  const bool done = m.reset_indexes() && m.create_empty_trees(IndexDefinition::kHasTree);
  panels_->select_panel(0);
  return done;
}

}  // namespace zq
