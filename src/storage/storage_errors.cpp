/*
 * Composes the notice for a failed disk operation and raises the numbered error with it.
 */
#include "storage/storage_errors.h"

#include "platform/control.h"

namespace zq {

std::string disk_error_notice(DiskFault fault, int dos_error,
                              std::string_view file_name) {
  std::string text;
  switch (fault) {
    case DiskFault::kRead:
      text = "Disk read error ";
      break;
    case DiskFault::kWrite:
      text = "Disk write error";
      break;
    case DiskFault::kSeek:
      text = "Seek error ";
      break;
  }
  // Only the write text lacks a trailing blank, so kWrite with error 5 and file "A" gives "Disk
  // write error 5 A".
  if (text.back() != ' ') text += ' ';
  text += std::to_string(dos_error);
  text += ' ';
  text += file_name;
  return text;
}

void raise_disk_error(int error, DiskFault fault, int dos_error,
                      std::string_view file_name) {
  error_abort(error, disk_error_notice(fault, dos_error, file_name));
}

}  // namespace zq
