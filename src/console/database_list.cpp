/*
 * Collects the directory entries that match a pattern, sorts them for display, and keeps the
 * selected index that movement keys shift. The names from the static list() go into a
 * DatabaseList, on which preselect and move then work, so a changed directory needs a new object.
 * The selection stays inside the names; with an empty list it is 0 and points at no entry.
 */
#include "console/database_list.h"

#include <algorithm>

#include "platform/dos_path.h"

namespace zq {
namespace {

bool collated_less(const std::string& a, const std::string& b,
                   const std::array<uint8_t, 256>& collate) {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) {
        return collate[static_cast<uint8_t>(x)] < collate[static_cast<uint8_t>(y)];
      });
}

bool equal_case_blind(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::vector<std::string> DatabaseList::list(Env& env, const std::string& directory,
                                            const std::string& pattern, bool directories_only,
                                            const std::array<uint8_t, 256>& collate) {
  std::vector<std::string> names;
  auto entries = env.list_directory(directory);
  if (!entries) return names;
  for (const DirEntry& e : entries.value()) {
    // The limit counts matches before the sort: of 70 matches, the ten the directory gives last
    // are missing, wherever they would sort.
    if (static_cast<int>(names.size()) >= kMaxEntries) break;
    if (directories_only && !e.is_directory) continue;
    if (!dos_wildcard_match(pattern, e.name)) continue;
    names.push_back(e.name.substr(0, kNameWidth));
  }
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    return collated_less(a, b, collate);
  });
  return names;
}

void DatabaseList::preselect(const std::string& name) {
  selected_ = 0;
  for (size_t i = 0; i < names_.size(); ++i) {
    if (equal_case_blind(names_[i], name)) selected_ = static_cast<int>(i);
  }
}

bool DatabaseList::move(uint16_t command) {
  const int last = static_cast<int>(names_.size()) - 1;
  int target;
  switch (command) {
    case kCmdUp: target = selected_ - 1; break;
    case kCmdDown: target = selected_ + 1; break;
    case kCmdLeft: target = selected_ - kRowsPerColumn; break;
    case kCmdRight: target = selected_ + kRowsPerColumn; break;
    case kCmdHome:
    case kCmdPageUp: target = 0; break;
    case kCmdEnd:
    case kCmdPageDown: target = last; break;
    default: return false;
  }
  // A move outside the list still answers true. With 25 names and 17 selected, Right aims at 27,
  // past 24, and nothing moves; an empty list has last = -1, so no target fits.
  if (target >= 0 && target <= last) selected_ = target;
  return true;
}

}  // namespace zq
