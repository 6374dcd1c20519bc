/*
 * Builds the binary system file from a contents structure and reads such a file back into one.
 * Writing stores each object first and then the array of three-byte pointers that leads to it, and
 * hangs that array on a numbered root; reading follows the roots the other way. Both directions
 * run on a temporary Storage and turn an ErrorAbort from the storage layer into a status. The two
 * must agree on element order, counts and end bytes, or the contents no longer survive the round
 * trip.
 */
#include "console/system_file_writer.h"

#include <map>

#include <algorithm>

#include "console/system_file.h"
#include "platform/coding.h"
#include "platform/control.h"
#include "storage/storage.h"
#include "storage/structure_file.h"

namespace zq {
namespace {

constexpr int kModelReportRecordBytes = 32;
constexpr int kReportNameAt = 5;
constexpr int kReportDestinationAt = 21;
constexpr char kModelReportName[] = "New Report";

// Element n of such an array, counted from 1, lies at byte 3 * (n - 1); a pointer of 0 means that
// there is no object.
std::vector<uint8_t> array_of(const std::vector<uint32_t>& pointers) {
  std::vector<uint8_t> data(3 * pointers.size());
  for (size_t i = 0; i < pointers.size(); ++i) put_u24(&data[3 * i], pointers[i]);
  return data;
}

// Strings `first` .. `first + count - 1` of `strings` one after another,
// each its length byte L and L + 1 bytes; missing ones are empty.
std::vector<uint8_t> string_block(const std::map<int, std::vector<uint8_t>>& strings, int first,
                                  int count) {
  std::vector<uint8_t> block;
  for (int k = first; k < first + count; ++k) {
    auto it = strings.find(k);
    const std::vector<uint8_t> text = it != strings.end() ? it->second : std::vector<uint8_t>{0};
    // Each text must include its end byte and have at most 256 bytes, since the length byte holds
    // size - 1. The stream 1 'x' 0 is stored as 2 1 'x' 0, and a missing text as 0 0, which keeps
    // later strings at their positions.
    block.push_back(static_cast<uint8_t>(text.size() - 1));
    block.insert(block.end(), text.begin(), text.end());
  }
  return block;
}

template <typename Table>
uint32_t store_table(ObjectStore& store, const Table& t) {
  return store.store(std::span<const uint8_t>(t.data(), t.size()));
}

void write_contents(ObjectStore& store, FileTable& files, const SystemFileContents& c) {
  store.initialize();
  store.cache().write_bytes(files.at(kSystemFileNumber), 0, kStructureSignature);
  const std::vector<uint8_t> root_table(ObjectStore::kRootTableBytes, 0);
  // The zeroed root table is stored ahead of everything else, so a root that is never set below
  // reads as 0.
  store.store(root_table);

  // Ten blocks of short texts.
  std::vector<uint32_t> directory(SystemFile::kTextBlocks, 0);
  for (int b = 0; b < SystemFile::kTextBlocks; ++b) {
    directory[static_cast<size_t>(b)] = store.store(
        string_block(c.short_texts, b * SystemFile::kTextsPerBlock + 1, SystemFile::kTextsPerBlock));
  }
  // Screens, and the keyword list as screen 242.
  auto place = [&](int n, uint32_t pointer) {
    if (directory.size() < static_cast<size_t>(n)) directory.resize(static_cast<size_t>(n), 0);
    directory[static_cast<size_t>(n - 1)] = pointer;
  };
  for (const auto& [n, stream] : c.screens) place(n, store.store(stream));
  for (const auto& [n, list] : c.text_lists) {
    // The count is the highest position plus one: strings at 0 and 3 give a block of four, with 1
    // and 2 empty.
    if (!list.empty()) place(n, store.store(string_block(list, 0, list.rbegin()->first + 1)));
  }
  std::vector<uint8_t> keywords;
  for (const std::string& k : c.keywords) {
    keywords.push_back(static_cast<uint8_t>(k.size()));
    keywords.insert(keywords.end(), k.begin(), k.end());
  }
  // A zero length byte ends the list, so an empty keyword would hide all those after it from the
  // reader.
  keywords.push_back(0);
  place(SystemFileContents::kKeywordScreen, store.store(keywords));
  store.root_set(store.store(array_of(directory)), SystemFile::kMessageRoot);

  // National tables.
  std::vector<uint8_t> months(SystemFile::kMonthNamesBytes, ' ');  // count, 36 letters
  months[0] = 36;
  // Shorter names leave blanks at the end and longer ones are cut, so the object keeps its fixed
  // size.
  std::copy_n(c.months.begin(), std::min<size_t>(c.months.size(), 36), months.begin() + 1);
  // The position is the only key to a table: collating, upper case, Alt, Ctrl and months are
  // elements 1 to 5. A new table can only go at the end.
  const std::vector<uint32_t> national = {
      store_table(store, c.collating), store_table(store, c.upper_case),
      store_table(store, c.alt_letters), store_table(store, c.ctrl_letters),
      store.store(months)};
  store.root_set(store.store(array_of(national)), SystemFile::kNationalRoot);

  if (c.printer) {
    store.root_set(store.store(array_of({store_table(store, *c.printer)})),
                   SystemFile::kPrinterRoot);
  }

  // The model report.
  std::vector<uint8_t> name(sizeof kModelReportName, 0);  // a counted text
  name[0] = static_cast<uint8_t>(sizeof kModelReportName - 1);
  std::copy_n(kModelReportName, sizeof kModelReportName - 1, name.begin() + 1);
  // The name is stored first because the record needs its pointer. The record brings its own size
  // word and therefore goes through store_definition().
  const uint32_t report =
      store.store_definition(model_report_record(store.store(name)));
  store.root_set(store.store(array_of({report})), SystemFile::kReportRoot);
}

}  // namespace

std::vector<uint8_t> model_report_record(uint32_t name_pointer) {
  std::vector<uint8_t> record(kModelReportRecordBytes, 0);
  put_u16(&record[0], kModelReportRecordBytes - ObjectStore::kSizeWordBytes);
  put_u24(&record[kReportNameAt], name_pointer);
  record[kReportDestinationAt] = 1;  // the screen
  return record;
}

// Everything is written under a temporary name and renamed at the end, so a failure while writing
// leaves the file at `path` as it was. The Storage lives inside the try block and is gone before
// the rename.
Status write_system_file(Env& env, const std::string& path, const SystemFileContents& c) {
  const std::string temporary = path + ".new";
  (void)env.remove_file(temporary);
  QuietNotices notices(env);
  try {
    Storage storage(env, notices);
    storage.files().register_file(kSystemFileNumber, temporary, ObjectStore::kSubblockBytes);
    if (Status s = storage.files().open(kSystemFileNumber, 0x12, FileTable::Fallback::kNone); !s) {
      return s;
    }
    write_contents(storage.system_store(), storage.files(), c);
    // Closing inside the try block lets an ErrorAbort raised here still become a status instead of
    // reaching the rename.
    storage.files().close(kSystemFileNumber);
  } catch (const ErrorAbort&) {
    (void)env.remove_file(temporary);
    return Status::dos(kDosWriteFault);
  }
  return env.rename_file(temporary, path);
}

Result<SystemFileContents> read_system_file(Env& env, const std::string& path) {
  QuietNotices notices(env);
  SystemFileContents c = default_system_file_contents();
  try {
    Storage storage(env, notices);
    storage.files().register_file(kSystemFileNumber, path, ObjectStore::kSubblockBytes);
    if (Status s = storage.files().open(kSystemFileNumber, 0x20, FileTable::Fallback::kNone); !s) {
      return s;
    }
    ObjectStore& store = storage.system_store();
    SystemFile file(store);
    if (!file.load_directory()) return Status::dos(kDosDataError);
    for (int t = 1; t <= SystemFileContents::kShortTexts; ++t) {
      std::vector<uint8_t> text = file.short_text(t);
      // A text that was never given reads as its end byte alone. Leaving it out of the map keeps
      // the result equal to the contents that were written.
      if (text.size() > 1) c.short_texts[t] = std::move(text);
    }
    uint16_t size = 0;
    const uint32_t directory = store.root_get(SystemFile::kMessageRoot);
    size = store.object_size(directory);
    // The directory's size in bytes gives its length: 915 bytes are 305 elements. The first ten
    // are text blocks and were read above.
    for (int n = SystemFile::kTextBlocks + 1; n <= size / 3; ++n) {
      if (store.array_get(n, SystemFile::kMessageRoot) == 0) continue;
      std::vector<uint8_t> data = file.screen(n);
      if (SystemFileContents::is_text_list(n)) {
        // The block does not record how many strings it has, so each permitted position is tried
        // and the empty ones are left out.
        for (int k = 0; k < SystemFileContents::kMaxListStrings; ++k) {
          std::vector<uint8_t> text = file.list_text(n, k);
          if (text.size() > 1) c.text_lists[n][k] = std::move(text);
        }
      } else if (n == SystemFileContents::kKeywordScreen) {
        // Steps from length byte to length byte: 3 A B C 2 I F 0 is read at 0 and 4 and ends at 7.
        // A length that runs past the data is cut to what is there.
        for (size_t at = 0; at < data.size() && data[at] != 0; at += 1 + data[at]) {
          c.keywords.emplace_back(data.begin() + static_cast<long>(at + 1),
                                  data.begin() + static_cast<long>(std::min(data.size(), at + 1 + data[at])));
        }
      } else {
        c.screens[n] = std::move(data);
      }
    }
    NationalTables defaults;
    defaults.collating = c.collating;
    defaults.upper_case = c.upper_case;
    const NationalTables t = file.national_tables(defaults);
    c.collating = t.collating;
    c.upper_case = t.upper_case;
    c.alt_letters = t.alt_letters;
    c.ctrl_letters = t.ctrl_letters;
    c.months = t.months;
    // printer_table() gives the identity when the root is missing, so without this test a file
    // with no printer table would come back with one.
    if (store.array_get(1, SystemFile::kPrinterRoot) != 0) c.printer = file.printer_table();
  } catch (const ErrorAbort&) {
    return Status::dos(kDosDataError);
  }
  return c;
}

}  // namespace zq
