#include "panels/data_file_recovery.h"

#include "records/record_file.h"
#include "storage/structure_file.h"

namespace zq {

bool DataFileRecovery::structure_writable() {
  FileTable& files = p_.storage.files();
  return !p_.read_only && files.is_open(kStructureFileNumber) &&
         !files.at(kStructureFileNumber).read_only();
}

bool DataFileRecovery::create_empty_file(const PanelDefinition& panel,
                                         const std::string& path) {
  return create_empty_data_file(p_.storage, panel, path);
}

bool DataFileRecovery::ready(PanelDefinition& panel) {
  for (;;) {
    const std::optional<std::string> path = p_.panels.data_file_path_inside(panel);
    // Something there that cannot be used is the file layer's error.
    if (!path || p_.env.file_exists(*path) || p_.env.directory_exists(*path)) return true;
    switch (p_.dialogs.ask_digit(kMissingDataFileScreen, 3)) {
      case kStartEmpty:
        if (!structure_writable() || !reset_ || !reset_(panel.number())) return false;
        panel = p_.panels.select(panel.number());
        return create_empty_file(panel, *path);
      case kFurtherStep:
        if (p_.read_only || !p_.groups.has(kRecoveryGroup, kRecoveryFunction))
          return false;
        p_.groups.call(kRecoveryFunction, kRecoveryGroup);
        break;
      default:
        return false;
    }
  }
}

}  // namespace zq
