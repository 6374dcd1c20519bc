// The loaded panel definitions: up to 8 in heap chunks, least recently
// used first.
//
// A definition is read from the object that element n of the panel list
// (root 4 of the structure file) points to. The panel being edited is read
// whole; any other panel only up to its descriptor area, which record work
// does not need. A chunk holds the definition as the read buffer holds
// its object: the size word, then the data (object_store.h). What this
// cache reads of a definition (offsets from its start, the size word at
// 0; the full layout belongs to the panels):
//
//   offset  width  field
//   4       16     record length of the panel's data file
//   6       24     object holding the data file's name (a counted string)
//   16      16     offset of the descriptor area
//
// A panel's data file (file number 7 + n) gets a descriptor when its
// definition is first loaded; evicting a definition releases the
// descriptor again unless the file is open.

#ifndef ZQ_STORAGE_PANEL_CACHE_H_
#define ZQ_STORAGE_PANEL_CACHE_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/chunk_heap.h"
#include "storage/file_table.h"
#include "storage/object_store.h"

namespace zq {

class PanelCache {
 public:
  static constexpr int kDefaultEntries = 8;
  static constexpr int kPanelListRoot = 4;
  static constexpr uint32_t kRecordLengthAt = 4;
  static constexpr uint32_t kDataFileNameAt = 6;
  static constexpr uint32_t kDescriptorAreaAt = 16;

  // The host path of a data file from the name stored in the definition;
  // nothing for a name the database may not use.
  using NameResolver =
      std::function<std::optional<std::string>(std::string_view stored_name)>;

  // `structure` is the store of the open structure file. Without a
  // resolver a stored name is taken inside the structure file's directory
  // (path_inside); a data file whose name leaves it gets no descriptor
  // here, and opening it is refused where it is opened. `max_entries` is
  // the setting (8, or 3 with /L).
  PanelCache(ObjectStore& structure, ChunkHeap& heap, FileTable& files,
             int max_entries = kDefaultEntries, NameResolver resolve = {});

  // The chunk holding panel n's definition (whole when n is the panel
  // being edited), or 0 when there is no such panel.
  uint16_t fetch(int panel, int edited_panel = 0);
  // Frees every definition and closes the data files of the panels other
  // than `current_panel` (definitions changed).
  void clear(int current_panel);

  int size() const { return static_cast<int>(entries_.size()); }
  // Panel numbers from the least to the most recently used.
  std::vector<int> panels() const;

 private:
  struct Entry {
    int panel;
    uint16_t handle;
    uint32_t pointer;
    bool whole;
  };

  void evict_oldest();
  void describe_data_file(int panel, std::span<const uint8_t> definition);
  std::optional<std::string> resolve(std::string_view stored_name);

  ObjectStore& structure_;
  ChunkHeap& heap_;
  FileTable& files_;
  int max_entries_;
  NameResolver resolve_;
  std::vector<Entry> entries_;
};

}  // namespace zq

#endif  // ZQ_STORAGE_PANEL_CACHE_H_
