// The system file ZQ.SYS: every message, screen and national table of the
// program, read through the object store of file number 1.
//
//   root  content
//   2     array; element 1: the 256-byte printer translation table (none:
//         the identity)
//   3     array; elements 1..5: the collating table (256 bytes), the
//         upper-case table (256), the Alt-letter table (35), the
//         Ctrl-letter table (26), the month names (a byte, then 36
//         characters; element 5 may be 0)
//   6     the message directory, an array: elements 1..10 the ten blocks
//         of short texts, every other element n screen n
//   7     array; element 1: the model report of new reports
//
// A block of short texts holds 32 strings one after another, each a length
// byte L followed by L + 1 bytes: the text as a content stream with its
// end byte. Short text t is string (t - 1) % 32 of block (t - 1) / 32 + 1.
// A few other directory elements hold text lists in the same layout.

#ifndef ZQ_CONSOLE_SYSTEM_FILE_H_
#define ZQ_CONSOLE_SYSTEM_FILE_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/messages.h"
#include "storage/object_store.h"

namespace zq {

struct NationalTables {
  std::array<uint8_t, 256> collating{};
  std::array<uint8_t, 256> upper_case{};
  std::array<uint8_t, 35> alt_letters{};
  std::array<uint8_t, 26> ctrl_letters{};
  std::string months = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
};

class SystemFile final : public MessageSource {
 public:
  static constexpr int kMessageRoot = 6;
  static constexpr int kNationalRoot = 3;
  static constexpr int kPrinterRoot = 2;
  static constexpr int kReportRoot = 7;
  static constexpr int kTextBlocks = 10;
  static constexpr int kTextsPerBlock = 32;
  static constexpr int kMonthNamesBytes = 37;

  // REQUIRES: the store's file (number 1) is open.
  explicit SystemFile(ObjectStore& store) : store_(store) {}

  // Reads the message directory. False, and nothing loaded, when the file
  // is no system file or its directory cannot be read.
  bool load_directory();
  bool loaded() const override { return loaded_; }

  std::vector<uint8_t> short_text(int t) override;
  std::vector<uint8_t> screen(int n) override;
  std::vector<uint8_t> list_text(int record, int k) override;

  // The national tables; tables the file lacks keep the values of
  // `defaults`, and without element 5 the month names stay.
  NationalTables national_tables(const NationalTables& defaults);
  // The printer translation table, the identity when the file has none.
  std::array<uint8_t, 256> printer_table();

  ObjectStore& store() { return store_; }

 private:
  // The data of the object `pointer` points to, empty for none.
  std::vector<uint8_t> object(uint32_t pointer);

  ObjectStore& store_;
  std::array<uint32_t, kTextBlocks> blocks_{};
  bool loaded_ = false;
};

}  // namespace zq

#endif  // ZQ_CONSOLE_SYSTEM_FILE_H_
