#include "records/open_panels.h"

#include <algorithm>

#include "records/data_file_conversion.h"
#include "records/field_value.h"

namespace zq {

OpenPanels::OpenPanels(Storage& storage, PanelStore& panels, const Collation& collation,
                       const bool& read_only)
    : storage_(storage),
      panels_(panels),
      collation_(collation),
      read_only_(read_only) {}

namespace {

// A conversion finished as a panel is opened shows no progress.
class QuietProgress final : public ConversionProgress {
 public:
  void converted(uint32_t, uint32_t) override {}
  void indexed(int, uint32_t, uint32_t) override {}
};

}  // namespace

PanelDefinition OpenPanels::finish_conversion(const PanelDefinition& d) {
  const bool open_already =
      std::any_of(stack_.begin(), stack_.end(),
                  [&](const auto& o) { return o->definition.number() == d.number(); });
  if (read_only_ || open_already) return d;
  QuietProgress quiet;
  DataFileConversion conversion(storage_, panels_, collation_, quiet);
  if (!conversion.interrupted(d) || !conversion.finish_interrupted(d.number()))
    return d;
  return panels_.existing(d.number());
}

OpenPanel& OpenPanels::push(const PanelDefinition& given, int index) {
  const PanelDefinition d = finish_conversion(given);
  auto open = std::make_unique<OpenPanel>();
  open->definition = d;
  const uint8_t mode = read_only_ ? kModeSharedRead : kModeSharedReadWrite;
  // A data file open already (a linked panel a posting enters again) is
  // taken by the name it was opened under, without looking the path up on
  // the disk again.
  FileTable& files = storage_.files();
  const int number = data_file_number(d.number());
  const std::string path =
      files.is_open(number) ? files.at(number).name : panels_.data_file_path(d);
  open->file = std::make_unique<RecordFile>(storage_, d, path, mode);
  open->file->require_open();
  open->indexes = std::make_unique<PanelIndexes>(storage_, panels_, collation_);
  open->indexes->use(open->definition, *open->file);
  open->state.panel = d.number();
  if (std::optional<PanelIndex> first = d.index(index))
    open->state.current_index = first->number;
  open->state.working = empty_record(d);
  open->indexes->select(open->state.current_index);
  stack_.push_back(std::move(open));
  return *stack_.back();
}

void OpenPanels::pop() {
  if (!stack_.empty()) stack_.pop_back();
}

OpenPanels::Entered::Entered(OpenPanels& open, OpenPanel& p) : open_(open), p_(p) {
  auto& stack = open.stack_;
  auto at = std::find_if(stack.begin(), stack.end(),
                         [&](const auto& o) { return o.get() == &p; });
  place_ = static_cast<size_t>(at - stack.begin());
  if (at != stack.end()) std::rotate(at, at + 1, stack.end());
}

OpenPanels::Entered::~Entered() {
  auto& stack = open_.stack_;
  auto at = std::find_if(stack.begin(), stack.end(),
                         [&](const auto& o) { return o.get() == &p_; });
  if (at == stack.end()) return;
  const auto home =
      stack.begin() + static_cast<std::ptrdiff_t>(std::min(place_, stack.size() - 1));
  if (home < at) std::rotate(home, at, at + 1);
}

void OpenPanels::refresh(OpenPanel& p) {
  // The index engine tells stale entries by the data file's count, which
  // it reads while the file is open.
  p.file->require_open();
  if (std::optional<PanelDefinition> d = panels_.definition(p.state.panel))
    p.definition = *d;
  p.indexes->use(p.definition, *p.file);
  p.indexes->select(p.state.current_index);
}

void OpenPanels::renumber_after_delete(int panel, uint32_t deleted, uint32_t moved_from,
                                       const OpenPanel* except) {
  for (const std::unique_ptr<OpenPanel>& open : stack_) {
    if (open.get() == except || open->state.panel != panel) continue;
    PanelState& st = open->state;
    if (st.record == deleted && st.mode != RecordMode::kEntering) {
      // Its record is gone; an edit of it has nothing left to change.
      st.record = 0;
      st.has_record = false;
      st.mode = RecordMode::kViewing;
      st.modified.reset();
      st.working = empty_record(open->definition);
      st.redraw = true;
    } else if (moved_from != 0 && st.record == moved_from) {
      st.record = deleted;
    }
  }
}

}  // namespace zq
