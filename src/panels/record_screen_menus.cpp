// Record work started from a database's own menus: a panel opened at a
// key.

#include "panels/record_screen.h"

namespace zq {

bool RecordScreen::open_panel_at_key(int panel, int index,
                                     const std::vector<uint8_t>& key) {
  if (key.empty()) {
    open_panel(panel, 0, 0, nullptr, nullptr, index);
    return true;
  }
  // The key is searched as its characters collate, upper-cased first, as
  // the list window searches what is typed into it.
  std::vector<uint8_t> collated;
  for (uint8_t c : key) collated.push_back(p_.collation.upper_char(c));
  p_.collation.collate_string(collated);
  KeyBuffer start;
  start.append(collated);
  start_key_ = start;
  const int result = open_panel(panel, 0, 0, nullptr, nullptr, index);
  start_key_.reset();
  return result != kStartKeyNotFound;
}

}  // namespace zq
