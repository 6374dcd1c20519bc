// The panels of the open database: the panel list (root 4 of the
// structure file), the current panel, and creating, saving and deleting
// panel definitions.
//
// Element n of the panel list points to the definition of panel n; a
// deleted panel leaves a marker (255 in the high byte) so that the other
// panels keep their numbers, and markers at the end of the list are
// cleared. At most 99 panels.

#ifndef ZQ_RECORDS_PANEL_STORE_H_
#define ZQ_RECORDS_PANEL_STORE_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/panel_definition.h"
#include "storage/storage.h"

namespace zq {

class PanelStore {
 public:
  static constexpr int kMaxPanels = 99;
  static constexpr int kPanelListRoot = 4;
  static constexpr int kEmptyListBytes = 57;
  static constexpr int kPanelMissingError = 187;
  static constexpr int kNoFreeElementError = 196;
  // A data file name that leaves the database's directory.
  static constexpr int kDataFileOutsideError = 115;
  static constexpr int kDataFileOutsideText = 316;

  explicit PanelStore(Storage& storage) : storage_(storage) {}

  // select_panel: makes panel n current and returns its definition; a
  // panel that does not exist is error 187.
  const PanelDefinition& select(int number);
  int current_number() const { return current_ ? current_->number() : 0; }
  const PanelDefinition* current() const { return current_ ? &*current_ : nullptr; }
  // Forgets the current panel (another database was opened).
  void forget();

  // The whole definition of panel n, read from the structure file;
  // nothing when there is no such panel. A definition that cannot be read
  // or worked with (definition_damage.h) is error 187 with a notice naming
  // the file, the panel and the fault.
  std::optional<PanelDefinition> definition(int number);
  // definition(), where the panel must exist: a missing one is error 187.
  PanelDefinition existing(int number);
  bool exists(int number);
  // The numbers of the existing panels in order.
  std::vector<int> numbers();
  // What the panel list shows: the panel's description, else its data
  // file name.
  std::string title(int number);
  // The name of the panel's data file as stored.
  std::string data_file_name(const PanelDefinition& panel);
  // Its host path, inside the structure file's directory (path_inside);
  // nothing when the stored name leaves that directory.
  std::optional<std::string> data_file_path_inside(const PanelDefinition& panel);
  // The same; a name that leaves the directory is error 115, with the
  // name in the notice, before anything is opened or created.
  std::string data_file_path(const PanelDefinition& panel);

  // A new panel from the template with its data file name; returns its
  // number, or 0 when there are 99 already.
  int create(std::string_view data_file_name);
  // Writes an edited definition back; the loaded definitions are dropped.
  void save(const PanelDefinition& panel);
  // Deletes panel n and the objects it owns; its data file stays on disk.
  void remove(int number);

  // The data of an object of the structure file (a screen text, a
  // counted name); empty for pointer 0 and for a placeholder.
  std::vector<uint8_t> object(uint32_t pointer);

 private:
  ObjectStore& structure() { return storage_.structure_store(); }
  std::string counted_text(uint32_t pointer);
  void refuse_unusable(int number, const PanelDefinition& panel);
  void free_object(uint32_t pointer);

  Storage& storage_;
  std::optional<PanelDefinition> current_;
  // The locks' count of changes seen when the definitions were loaded:
  // after another station's change they are read again.
  uint64_t loaded_at_changes_ = 0;
  // The last definition bytes of each panel that refuse_unusable passed.
  std::map<int, std::vector<uint8_t>> passed_checks_;
};

}  // namespace zq

#endif  // ZQ_RECORDS_PANEL_STORE_H_
