// Changing the record layout of a panel that holds records: every record
// of its data file is converted to the new layout, the new definition is
// committed, and the panel's indexes are filled again.
//
// Crash safety is by building aside and renaming. The converted records
// go to a side file beside the data file (its name with ".CNV" added),
// whose 32-byte header is a data file's with a mark in its first bytes:
//
//   offset  width  meaning
//   0       4      "ZQCV"
//   4       4      layout_fingerprint() of the definition it was made for
//   8       8      0
//   16      16     control record: record length at 26, count at 28
//
// Steps, and what an interruption after each leaves:
//   1. side file written and synced     old definition, old records: the
//                                        side file is dropped at opening
//   2. new definition committed (its    the side file matches the
//      indexes to be built, root 0,     definition: it is renamed over the
//      panel flag 0x04)                 data file at opening
//   3. side file renamed, mark cleared  the indexes are filled at opening
//                                        (panel flag 0x04: indexes changed
//                                        in the designer)
//   4. old trees freed, indexes filled  done
// A tree freed in step 4 is never one the committed definition names; a
// crash there at worst leaves nodes no index uses.

#ifndef ZQ_RECORDS_DATA_FILE_CONVERSION_H_
#define ZQ_RECORDS_DATA_FILE_CONVERSION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "records/panel_definition.h"
#include "records/panel_store.h"
#include "storage/collation.h"
#include "storage/storage.h"

namespace zq {

// What the user sees while records are converted and indexes filled.
class ConversionProgress {
 public:
  // Records between reports.
  static constexpr uint32_t kEvery = 256;
  virtual ~ConversionProgress() = default;
  virtual void converted(uint32_t done, uint32_t total) = 0;
  virtual void indexed(int index_number, uint32_t done, uint32_t total) = 0;
};

class DataFileConversion {
 public:
  static constexpr const char* kSideSuffix = ".CNV";
  static constexpr char kMark[4] = {'Z', 'Q', 'C', 'V'};

  DataFileConversion(Storage& storage, PanelStore& panels, const Collation& collation,
                     ConversionProgress& progress)
      : storage_(storage),
        panels_(panels),
        collation_(collation),
        progress_(progress) {}

  // Makes `after` the definition of its panel, whose stored definition is
  // `before`: the data file's records are converted when the layout
  // changed and the file holds any, and every index without a tree or
  // marked to be built is built from the records. The trees of indexes
  // the change deleted or emptied are freed once `after` is stored, never
  // before. REQUIRES: the design
  // lock is held, and the panel is not open (its data file is renamed).
  void commit(const PanelDefinition& before, PanelDefinition after);

  // Whether a commit() of the panel was interrupted (or the designer was
  // left before the indexes it changed were filled): a side file is
  // there, or the panel's indexes are marked changed.
  bool interrupted(const PanelDefinition& panel);
  // Completes or drops what an interrupted commit() of panel `number`
  // left; true when something was done. Run before the panel's data file
  // is opened. (Killed between the rename and the clearing of the mark,
  // the data file keeps the side file's first 8 bytes; nothing reads
  // them.)
  bool finish_interrupted(int number);

 private:
  std::string data_path(const PanelDefinition& panel) {
    return panels_.data_file_path(panel);
  }
  uint32_t write_side_file(const PanelDefinition& before, const PanelDefinition& after,
                           const std::string& side);
  // Step 3: the side file becomes the data file.
  void put_side_file_in_place(const PanelDefinition& panel, const std::string& side);
  void clear_mark(const std::string& path);
  void free_trees(const std::vector<uint32_t>& roots);
  // Fills every index marked to be built or without a tree, from a fresh
  // tree, and clears the panel's mark of changed indexes.
  void fill_marked_indexes(int number);
  void clear_indexes_changed(int number);
  bool maintenance_pass_running();
  void sync_structure();

  Storage& storage_;
  PanelStore& panels_;
  const Collation& collation_;
  ConversionProgress& progress_;
};

}  // namespace zq

#endif  // ZQ_RECORDS_DATA_FILE_CONVERSION_H_
