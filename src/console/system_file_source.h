// The readable source of the system file, and its parser and printer.
//
// Sources are UTF-8 text files. A line that begins with "@" is a directive;
// every other line belongs to the entry of the directive above it.
//
//   @# ...             a comment
//   @text N            short text N (1..320): the next line
//   @screen N          screen N (11 and up): the lines up to the next
//                      directive; trailing empty lines are dropped
//   @list N K          string K (from 0) of the text list in record N: the
//                      next line (only the records the program reads as
//                      lists, kTextListRecords)
//   @keywords          the keyword list of the calculation language, one
//                      keyword a line, in the order of their numbers
//   @months            one line of twelve three-letter month names
//   @upper             pairs of characters (lower then upper case),
//                      separated by blanks, on any number of lines
//   @collate           groups of characters that sort alike, in ascending
//                      order, separated by blanks; characters not named
//                      sort in their code order, those below "A" before
//                      every group and the others after them
//   @weights           256 numbers: the collating table itself
//   @upper-table       256 numbers: the upper-case table itself
//   @ctrl              26 numbers: the characters of Ctrl+A .. Ctrl+Z
//   @alt               35 numbers: the characters of Alt with the keys of
//                      scan codes 16..50
//   @printer           256 numbers: the printer translation table (none
//                      means the identity)
//
// Inside text and screen lines, braces mark what is not plain text:
//
//   {b} {/b}           bold on, off
//   {u} {/u}           underline on, off
//   {bu} {/bu}         bold and underline together on, off
//   {field K W}        a field placeholder of kind K, W columns wide
//   {code D D ...}     any other embedded code, by its data bytes
//   {#N}               the character with code page 437 code N
//   {{                 a brace
//
// Screens keep their ";" (separator or title) and ":" (prompt) lines as
// they are written.

#ifndef ZQ_CONSOLE_SYSTEM_FILE_SOURCE_H_
#define ZQ_CONSOLE_SYSTEM_FILE_SOURCE_H_

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zq {

struct SystemFileContents {
  static constexpr int kShortTexts = 320;
  static constexpr int kKeywordScreen = 242;
  // Records that hold a list of strings in the layout of a block of short
  // texts: 305, the messages of the log-in.
  static constexpr std::array<int, 1> kTextListRecords = {305};
  static constexpr int kMaxListStrings = 64;
  static bool is_text_list(int record);

  // Short texts and screens as content streams (with their end byte).
  std::map<int, std::vector<uint8_t>> short_texts;
  std::map<int, std::vector<uint8_t>> screens;
  // Text lists by record, their strings by position.
  std::map<int, std::map<int, std::vector<uint8_t>>> text_lists;
  // Code page 437 spellings.
  std::vector<std::string> keywords;
  std::string months;
  std::array<uint8_t, 256> upper_case{};
  std::array<uint8_t, 256> collating{};
  std::array<uint8_t, 35> alt_letters{};
  std::array<uint8_t, 26> ctrl_letters{};
  std::optional<std::array<uint8_t, 256>> printer;

  bool operator==(const SystemFileContents&) const = default;
};

class SourceError : public std::runtime_error {
 public:
  SourceError(const std::string& file, int line, const std::string& reason)
      : std::runtime_error(file + ":" + std::to_string(line) + ": " + reason) {}
};

// Collects the entries of one source file into `contents`. Throws
// SourceError with the file name, the line and the reason.
void parse_system_file_source(std::string_view text, const std::string& file_name,
                              SystemFileContents& contents);

// Tables not given by any source keep these defaults.
SystemFileContents default_system_file_contents();

// The weights of a collating table from its groups (see @collate).
std::array<uint8_t, 256> collating_from_groups(const std::vector<std::string>& groups);

// One line of markup as a content stream without an end byte, and back.
std::vector<uint8_t> markup_to_stream(std::string_view line, const std::string& file, int line_no);
std::string stream_to_markup(const std::vector<uint8_t>& stream);

// Prints all of `contents` as one source that parses back to the same
// contents.
std::string print_system_file_source(const SystemFileContents& contents);

}  // namespace zq

#endif  // ZQ_CONSOLE_SYSTEM_FILE_SOURCE_H_
