// The change in flight: a small file beside the structure file that names
// the record a station is changing or deleting while its new bytes and
// index entries are on their way to disk.
//
// A station that stops between writing a record and writing its index
// entries leaves the two disagreeing. The marker is written before the
// first byte of such a change can reach the disk and cleared once the
// last has; whoever takes the write lock next and finds it set puts the
// named records' entries right again (RecordChanges). Appends need no
// marker: what they leave is entries past the last record, which every
// reader passes over.
//
// The file holds 16 bytes, little-endian: the kind (0 none, 1 change,
// 2 deletion), a zero byte, the panel number (16 bits), the record, and
// for a deletion the last record that moves into its slot (32 bits each),
// then four zero bytes.

#ifndef ZQ_PANELS_CHANGE_MARKER_H_
#define ZQ_PANELS_CHANGE_MARKER_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/env.h"

namespace zq {

struct ChangeInFlight {
  enum Kind : uint8_t { kChange = 1, kDeletion = 2 };
  Kind kind = kChange;
  int panel = 0;
  uint32_t record = 0;
  uint32_t last = 0;  // deletions: the record moved into the freed slot
  bool operator==(const ChangeInFlight&) const = default;
};

inline constexpr size_t kChangeMarkerBytes = 16;

std::array<uint8_t, kChangeMarkerBytes> encode_change_marker(
    const ChangeInFlight& change);
// Nothing for a cleared marker, a short file or an unknown kind.
std::optional<ChangeInFlight> decode_change_marker(std::span<const uint8_t> bytes);

class ChangeMarker {
 public:
  explicit ChangeMarker(Env& env) : env_(env) {}

  // The marker of the database whose structure file is `structure_path`.
  // A marker that cannot be written (a read-only directory) is skipped:
  // the change goes ahead as it would without one.
  void set(const std::string& structure_path, const ChangeInFlight& change);
  void clear();
  // The change a stopped station left, if any.
  std::optional<ChangeInFlight> left_behind(const std::string& structure_path);

 private:
  // The marker file of `structure_path`, opened (and created) once.
  File* file_for(const std::string& structure_path, bool create);

  Env& env_;
  std::string path_;
  std::unique_ptr<File> file_;
  bool set_ = false;
};

}  // namespace zq

#endif  // ZQ_PANELS_CHANGE_MARKER_H_
