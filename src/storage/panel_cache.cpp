/*
 * Serves panel definitions from heap chunks and reads the structure file on a miss. The order of
 * entries_ is the order of use: a hit moves to the back and eviction takes the front. A miss makes
 * room, copies the object into a new chunk and registers the panel's data file from that copy. A
 * handle from fetch holds until its entry is evicted, cleared or replaced by a whole load.
 */
#include "storage/panel_cache.h"

#include <algorithm>
#include <cstring>

#include "platform/coding.h"
#include "platform/dos_path.h"

namespace zq {

// The limit is at least 1: with 0, the first fetch would evict from an empty entries_.
PanelCache::PanelCache(ObjectStore& structure, ChunkHeap& heap,
                       FileTable& files, int max_entries, NameResolver resolve)
    : structure_(structure),
      heap_(heap),
      files_(files),
      max_entries_(std::max(max_entries, 1)),
      resolve_(std::move(resolve)) {}

std::vector<int> PanelCache::panels() const {
  std::vector<int> out;
  for (const Entry& e : entries_) out.push_back(e.panel);
  return out;
}

std::optional<std::string> PanelCache::resolve(std::string_view stored_name) {
  if (resolve_) return resolve_(stored_name);
  std::optional<std::string> path =
      path_inside(directory_part(structure_.file().name), stored_name);
  if (!path) return std::nullopt;
  return resolve_existing_path(files_.env(), *path);
}

void PanelCache::evict_oldest() {
  // Copied, because the erase would leave a reference to the front entry pointing at another one.
  const Entry oldest = entries_.front();
  entries_.erase(entries_.begin());
  heap_.free(oldest.handle);
  const int number = data_file_number(oldest.panel);
  if (number < kFileNumberSlots && files_.is_registered(number) &&
      !files_.is_open(number)) {
    files_.release(number);
  }
}

void PanelCache::describe_data_file(int panel,
                                    std::span<const uint8_t> definition) {
  const int number = data_file_number(panel);
  // A number already registered keeps its descriptor, as when the file was open while its
  // definition was evicted.
  if (number >= kFileNumberSlots || files_.is_registered(number)) return;
  if (definition.size() < kDataFileNameAt + 3) return;
  const uint16_t record_length = get_u16(definition.data() + kRecordLengthAt);
  const uint32_t name_pointer = get_u24(definition.data() + kDataFileNameAt);
  if (name_pointer == 0) return;
  const ObjectBuffer& name = structure_.read(name_pointer);
  if (name.is_placeholder() || name.size() == 0) return;
  // The count byte is capped by the bytes that follow it: in an 11-byte object a count of 9 stays
  // 9, but 200 becomes 10.
  const size_t length = std::min<size_t>(name.data()[0], name.size() - 1);
  std::string stored(reinterpret_cast<const char*>(name.data().data() + 1), length);
  if (std::optional<std::string> path = resolve(stored)) {
    files_.register_file(number, *path, record_length);
  }
}

uint16_t PanelCache::fetch(int panel, int edited_panel) {
  if (panel < 1) return 0;
  const bool whole = panel == edited_panel;
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [panel](const Entry& e) { return e.panel == panel; });
  if (it != entries_.end()) {
    const Entry e = *it;
    entries_.erase(it);
    // A whole definition serves both kinds of request, a partial one only a panel that is not
    // being edited.
    if (e.whole || !whole) {
      entries_.push_back(e);
      return e.handle;
    }
    // The panel is now being edited but only its front part is loaded.
    heap_.free(e.handle);
  }

  const uint32_t pointer = structure_.array_get(panel, kPanelListRoot);
  if (ObjectStore::is_free_element(pointer)) return 0;
  if (static_cast<int>(entries_.size()) >= max_entries_) evict_oldest();

  const ObjectBuffer& object = structure_.read(pointer);
  if (object.is_placeholder()) return 0;
  std::span<const uint8_t> definition = object.raw();
  // The size check covers the two bytes of the offset itself. An offset of 60 cuts 100 bytes to
  // 60; one of 200 leaves all 100.
  if (!whole && definition.size() >= kDescriptorAreaAt + 2) {
    const uint16_t descriptors = get_u16(definition.data() + kDescriptorAreaAt);
    definition = definition.first(std::min<size_t>(descriptors, definition.size()));
  }
  const uint16_t handle = heap_.allocate(static_cast<int>(definition.size()));
  std::memcpy(heap_.address(handle), definition.data(), definition.size());
  entries_.push_back({panel, handle, pointer, whole});
  // Looking up the name reads the structure file again, so the heap copy is passed and not the
  // view of the object just read.
  describe_data_file(panel, heap_.chunk(handle));
  return handle;
}

void PanelCache::clear(int current_panel) {
  for (const Entry& e : entries_) heap_.free(e.handle);
  entries_.clear();
  for (int n = data_file_number(1); n < kFileNumberSlots; ++n) {
    if (n != data_file_number(current_panel)) files_.release(n);
  }
}

}  // namespace zq
