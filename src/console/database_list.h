// The list of databases: the structure files (*.STR) of the data
// directory, from which the user opens one, creates one, changes the
// directory or quits.
//
// Up to 60 names are listed, sorted case-blind, in 6 columns of 10: entry i
// at row 13 + i % 10, column 1 + 13 * (i / 10), shown without its
// extension.

#ifndef ZQ_CONSOLE_DATABASE_LIST_H_
#define ZQ_CONSOLE_DATABASE_LIST_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/commands.h"
#include "platform/env.h"

namespace zq {

class DatabaseList {
 public:
  static constexpr int kMaxEntries = 60;
  static constexpr int kRowsPerColumn = 10;
  static constexpr int kFirstRow = 13;
  static constexpr int kColumnWidth = 13;
  static constexpr size_t kNameWidth = 12;

  // Lists the entries of `directory` matching `pattern` (only directories
  // when `directories_only` is set), the first 60 the directory gives,
  // sorted by `collate` (a 256-byte collating table).
  static std::vector<std::string> list(Env& env, const std::string& directory,
                                       const std::string& pattern, bool directories_only,
                                       const std::array<uint8_t, 256>& collate);

  explicit DatabaseList(std::vector<std::string> names) : names_(std::move(names)) {}

  // Selects the entry named `name` (case-blind), else the first.
  void preselect(const std::string& name);

  // Applies a movement command: Up/Down by one, Left/Right by ten,
  // Home/PgUp first, End/PgDn last; a move outside the list is not made.
  // Returns true when the command was a movement.
  bool move(uint16_t command);

  const std::vector<std::string>& names() const { return names_; }
  int selected() const { return selected_; }
  bool empty() const { return names_.empty(); }

  static int row_of(int i) { return kFirstRow + i % kRowsPerColumn; }
  static int column_of(int i) { return 1 + kColumnWidth * (i / kRowsPerColumn); }

 private:
  std::vector<std::string> names_;
  int selected_ = 0;
};

}  // namespace zq

#endif  // ZQ_CONSOLE_DATABASE_LIST_H_
