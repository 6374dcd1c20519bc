/*
 * Runs blocks_misfit over a table of cases, each made from a fitting image with one thing changed
 * or built for the purpose, and compares the misfit it reports.
 */
#include "records/journal_fit.h"

#include <gtest/gtest.h>

#include <map>

namespace zq {
namespace {

// Blocks of the index file (7, 1536 bytes, counter 9 before) and the
// structure file (5, 600 bytes, counter 4), against the files open now.
TEST(JournalFit, BlockImagesFitOnlyTheFilesTheyWereTakenFrom) {
  // Block 1 ends at 512 + 512 = 1024, well within the 1536 bytes.
  const BlockImage index{7, 1, 1536, 9, std::vector<uint8_t>(512, 1)};
  // Ends exactly at the file's size, 512 + 88 = 600, the last position that still fits.
  const BlockImage structure{5, 1, 600, 4, std::vector<uint8_t>(88, 2)};
  // File 6 is left out to stand for one that is not open. File 7 has moved on from 9 to 12, which
  // must still fit.
  std::map<int, uint32_t> counters = {{5, 4}, {7, 12}};
  auto counter_of = [&](int file) -> std::optional<uint32_t> {
    const auto it = counters.find(file);
    if (it == counters.end()) return std::nullopt;
    return it->second;
  };
  struct Case {
    const char* what;
    std::vector<BlockImage> blocks;
    const char* misfit;  // "" when they fit
  };
  BlockImage other_size = index, past_end = structure, data_file = index,
             older = structure, block_two = index;
  other_size.block = 2;
  other_size.size_before = 2048;
  // One byte more ends the image at 601, past the 600.
  past_end.bytes.push_back(3);
  data_file.file = 8;
  older.change_counter = 5;
  // Ends at 2 * 512 + 512 = 1536, again exactly the file's size.
  block_two.block = 2;
  const Case cases[] = {
      {"as taken", {index, structure, block_two}, ""},
      {"a data file's block", {data_file}, "a block of file 8 is saved"},
      {"a file not open",
       {BlockImage{6, 0, 512, 0, {0}}},
       "file 6 block 0: the file is not open"},
      {"images disagreeing on the size before",
       {index, other_size},
       "disagree on the file before"},
      {"an image past the size before",
       {past_end},
       "lies past the file's size before, 600"},
      {"a block saved twice", {index, index}, "file 7 block 1 is saved twice"},
      {"a file older than the journal", {older}, "file 5 is older than the journal"},
  };
  for (const Case& c : cases) {
    const std::string misfit = blocks_misfit(c.blocks, counter_of);
    if (*c.misfit == '\0') {
      EXPECT_EQ(misfit, "") << c.what;
    } else {
      // Looks for a part of the message, since some cases leave out the file and block it begins
      // with.
      EXPECT_NE(misfit.find(c.misfit), std::string::npos) << c.what << ": " << misfit;
    }
  }
}

}  // namespace
}  // namespace zq
