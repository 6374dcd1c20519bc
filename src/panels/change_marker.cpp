/*
 * Keeps the marker file through one cached handle: set writes the change, clear overwrites it with
 * zeros, and left_behind reads what is there. The file is neither deleted nor shortened, so a
 * cleared marker is known by its kind of 0. The set_ flag records whether this object has a marker
 * to clear, and clear does nothing without it.
 */
#include "panels/change_marker.h"

#include "platform/coding.h"
#include "storage/structure_file.h"

namespace zq {

std::array<uint8_t, kChangeMarkerBytes> encode_change_marker(
    const ChangeInFlight& change) {
  // Starting from zeros fills byte 1 and bytes 12 to 15, which no field covers.
  std::array<uint8_t, kChangeMarkerBytes> out{};
  out[0] = change.kind;
  put_u16(&out[2], static_cast<uint16_t>(change.panel));
  put_u32(&out[4], change.record);
  put_u32(&out[8], change.last);
  return out;
}

std::optional<ChangeInFlight> decode_change_marker(std::span<const uint8_t> bytes) {
  if (bytes.size() < kChangeMarkerBytes) return std::nullopt;
  // Checked before the cast below; this also turns a cleared marker, kind 0, into no change.
  if (bytes[0] != ChangeInFlight::kChange && bytes[0] != ChangeInFlight::kDeletion) {
    return std::nullopt;
  }
  ChangeInFlight change;
  change.kind = static_cast<ChangeInFlight::Kind>(bytes[0]);
  change.panel = get_u16(&bytes[2]);
  change.record = get_u32(&bytes[4]);
  change.last = get_u32(&bytes[8]);
  return change;
}

File* ChangeMarker::file_for(const std::string& structure_path, bool create) {
  const std::string path = companion_path(structure_path, "CHG");
  // After a failed open path_ already names this file but file_ is empty, so testing both makes
  // the next call try again.
  if (file_ && path_ == path) return file_.get();
  file_.reset();
  path_ = path;
  OpenOptions options;
  options.access = Access::kReadWrite;
  // Other stations may hold the same marker open, so the handle kept here must not shut them out.
  options.sharing = Sharing::kDenyNone;
  options.disposition =
      create ? Disposition::kOpenOrCreate : Disposition::kOpenExisting;
  options.no_follow = true;
  auto opened = env_.open_file(path, options);
  if (!opened && !create) {  // enough to read it (a check of read-only files)
    options.access = Access::kRead;
    opened = env_.open_file(path, options);
  }
  if (!opened) return nullptr;
  file_ = std::move(opened).value();
  return file_.get();
}

void ChangeMarker::set(const std::string& structure_path,
                       const ChangeInFlight& change) {
  File* file = file_for(structure_path, /*create=*/true);
  if (file == nullptr) return;
  const auto bytes = encode_change_marker(change);
  // Stays false after a failed write, which leaves a later clear with nothing to do.
  set_ = file->seek(0).is_ok() && file->write(bytes).is_ok();
}

void ChangeMarker::clear() {
  if (!set_ || !file_) return;
  const uint8_t none[kChangeMarkerBytes] = {};
  // On failure set_ stays true, so another call to clear tries again.
  if (file_->seek(0).is_ok() && file_->write(none).is_ok()) set_ = false;
}

std::optional<ChangeInFlight> ChangeMarker::left_behind(
    const std::string& structure_path) {
  File* file = file_for(structure_path, /*create=*/false);
  if (file == nullptr || !file->seek(0).is_ok()) return std::nullopt;
  uint8_t bytes[kChangeMarkerBytes] = {};
  auto got = file->read(bytes);
  // A file that was created but not yet written has no bytes and ends here.
  if (!got || got.value() < kChangeMarkerBytes) return std::nullopt;
  std::optional<ChangeInFlight> change = decode_change_marker(bytes);
  // Takes over a marker found on disk, so that clear can wipe it through the same handle once the
  // records are put right.
  set_ = change.has_value();
  return change;
}

}  // namespace zq
