// The built-in defaults of the program: the few texts that belong to the
// program itself rather than to the system file, the national formats it
// starts with, the names of the system file and of the default database,
// and how it runs. The builders write a copy of the program that starts
// with changed values (defaults_trailer.h carries them in the copy).
//
// Texts are fixed-width fields: always exactly their width, padded with
// blanks; trailing blanks are not part of a text where it is shown or
// used as a name.

#ifndef ZQ_BUILDERS_PROGRAM_DEFAULTS_H_
#define ZQ_BUILDERS_PROGRAM_DEFAULTS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zq {

struct ProgramDefaults {
  static constexpr size_t kClockTemplateWidth = 15;
  static constexpr uint8_t kDefaultCacheSize = 8;
  // What the fixed-database builder stores for the low-memory mode and
  // for the plain one.
  static constexpr uint8_t kLowMemoryCacheSize = 3;
  static constexpr uint8_t kPlainCacheSize = 7;

  std::string not_enough_memory;
  std::string release_error;
  std::string cant_find;
  std::string enter_pathname;
  std::string new_report;
  std::string fix_printer;
  std::string date_picture;
  std::string time_picture;
  std::string structure_file_name;
  std::string system_file_name;
  // The status-line clock: the separators of the date at 0..7 and of the
  // time at 10..14, blanks where digits go.
  std::array<uint8_t, kClockTemplateWidth> clock_template{};
  uint8_t date_order = 7;  // month, day, year
  uint8_t decimal_point = '.';
  uint8_t thousands_separator = ',';
  std::array<uint8_t, 256> collating{};
  std::array<uint8_t, 256> upper_case{};
  uint8_t structure_cache_size = kDefaultCacheSize;
  uint8_t run_mode = 0;  // 0 interactive, 1 a fixed-database program
  bool fixed_database = false;

  // The defaults of the delivered program.
  ProgramDefaults();

  // Sets the tables to the plain ones: identity, with a..z as A..Z.
  void reset_tables();
};

// One fixed-width text field of ProgramDefaults.
struct FixedTextField {
  const char* name;
  size_t width;
  std::string ProgramDefaults::*member;
};

// Every text field, in the order they are stored in a copy.
inline constexpr std::array<FixedTextField, 10> kFixedTextFields = {{
    {"not-enough-memory text", 46, &ProgramDefaults::not_enough_memory},
    {"memory-release text", 36, &ProgramDefaults::release_error},
    {"can't-find text", 20, &ProgramDefaults::cant_find},
    {"path prompt", 48, &ProgramDefaults::enter_pathname},
    {"new-report text", 15, &ProgramDefaults::new_report},
    {"printer prompt", 41, &ProgramDefaults::fix_printer},
    {"date picture", 12, &ProgramDefaults::date_picture},
    {"time picture", 9, &ProgramDefaults::time_picture},
    {"structure file name", 46, &ProgramDefaults::structure_file_name},
    {"system file name", 46, &ProgramDefaults::system_file_name},
}};

// `text` cut or padded with blanks to `width` characters.
std::string fixed_text(std::string_view text, size_t width);
// The text of a field without its trailing blanks.
std::string trimmed_text(std::string_view field);

}  // namespace zq

#endif  // ZQ_BUILDERS_PROGRAM_DEFAULTS_H_
