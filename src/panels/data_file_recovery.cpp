#include "panels/data_file_recovery.h"

#include "records/record_file.h"
#include "storage/database_locks.h"
#include "storage/index_engine.h"
#include "storage/structure_file.h"
#include "storage/structure_writable.h"

namespace zq {

bool DataFileRecovery::structure_writable() {
  return zq::structure_writable(p_.storage, p_.read_only);
}

bool DataFileRecovery::create_empty_file(const PanelDefinition& panel,
                                         const std::string& path) {
  return create_empty_data_file(p_.storage, panel, path);
}

bool DataFileRecovery::usable(const PanelDefinition& panel, const std::string& path) {
  // Under the read lock: another station's append reaches the data file
  // and the index together, and outside the lock this station could see
  // its index entry before the record it names.
  const ReadLock read(p_.storage.locks());
  // A file that cannot be opened is the file layer's error, which names
  // the operating system's reason.
  RecordFile data(p_.storage, panel, path);
  if (!data.is_open()) return true;
  // Read without a data file to bound it: the record layer passes over
  // entries beyond the file's end as another station's appends not seen
  // yet, which would hide the fault.
  IndexEngine engine(p_.storage.cache(), p_.storage.files());
  for (const PanelIndex& index : panel.indexes()) {
    if (index.root == 0) continue;
    engine.select(index.root, nullptr, 0);
    const IndexResult last = engine.index_last();
    return !last.found || last.record <= data.count();
  }
  return true;
}

bool DataFileRecovery::further_step() {
  if (p_.read_only || !p_.groups.has(kRecoveryGroup, kRecoveryFunction)) return false;
  p_.groups.call(kRecoveryFunction, kRecoveryGroup);
  return true;
}

bool DataFileRecovery::offer_repair(const PanelDefinition& panel) {
  const int number = data_file_number(panel.number());
  for (;;) {
    switch (p_.dialogs.ask_digit(kUnusableDataFileScreen, 4)) {
      case kRebuildPanel:
        if (!structure_writable() || !rebuild_panel_) break;
        return rebuild_panel_(panel.number());
      case kRebuildAll:
        if (!structure_writable() || !rebuild_all_) break;
        p_.storage.files().close(number);
        return rebuild_all_();
      case kFurtherStep:
        p_.storage.files().close(number);
        return further_step();
      default:
        return false;
    }
    // The choice is not open to this station.
    p_.keyboard.error_signal();
  }
}

bool DataFileRecovery::ready(PanelDefinition& panel) {
  for (;;) {
    const std::optional<std::string> path = p_.panels.data_file_path_inside(panel);
    if (!path) return true;  // the file layer refuses it
    // A directory there is the file layer's error.
    if (p_.env.directory_exists(*path)) return true;
    if (p_.env.file_exists(*path)) {
      if (usable(panel, *path)) return true;
      if (!offer_repair(panel)) return false;
      panel = p_.panels.select(panel.number());
      continue;
    }
    switch (p_.dialogs.ask_digit(kMissingDataFileScreen, 3)) {
      case kStartEmpty:
        if (!structure_writable() || !reset_ || !reset_(panel.number())) return false;
        panel = p_.panels.select(panel.number());
        return create_empty_file(panel, *path);
      case kFurtherStep:
        if (!further_step()) return false;
        break;
      default:
        return false;
    }
  }
}

}  // namespace zq
