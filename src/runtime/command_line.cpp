/*
 * Reads the command tail into one CommandLine. The tail is cut into words at blanks; a word that
 * begins with "/" goes to a SwitchParser, which can find several switches run together and writes
 * each into the shared result. A word that is not made of switches becomes the database name, if
 * none is held yet. Errors are recorded in the result for the caller instead of being raised. Two
 * further helpers check a batch file name and pick a directory out of a variable's text.
 */
#include "runtime/command_line.h"

#include <cctype>

namespace zq {
namespace {

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// What may follow a complete switch name. "/C/M" is thus two switches, while "/CX" is not the
// switch C.
bool is_terminator(std::string_view s, size_t at) {
  return at >= s.size() || s[at] == ' ' || s[at] == '=' || s[at] == '-' || s[at] == '/';
}

bool is_separator(std::string_view s, size_t at) {
  return at < s.size() && (s[at] == '=' || s[at] == '-');
}

// True when the switch name stands at `at` (case-blind).
bool names(std::string_view s, size_t at, std::string_view name) {
  // The length test keeps the loop inside the text. Only the text is folded to upper case, so
  // `name` must be given in capitals.
  if (at + name.size() > s.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (upper(s[at + i]) != name[i]) return false;
  }
  return true;
}

// A number of one digit 1..9 and an optional digit 0..9 at `at`; advances
// `at` past it.
std::optional<int> read_number(std::string_view s, size_t& at) {
  // A leading zero is refused, so "07" gives nothing. "123" gives 12 and leaves `at` on the 3.
  if (at >= s.size() || s[at] < '1' || s[at] > '9') return std::nullopt;
  int n = s[at++] - '0';
  if (at < s.size() && s[at] >= '0' && s[at] <= '9') n = n * 10 + (s[at++] - '0');
  return n;
}

class SwitchParser {
 public:
  SwitchParser(std::string_view word, CommandLine& out) : w_(word), out_(out) {}

  // Parses the switches of a word that begins with "/". Returns false when
  // its first switch is no switch at all: the word is then a path.
  bool parse() {
    size_t at = 0;
    bool first = true;
    while (at < w_.size()) {
      if (w_[at] != '/') {
        ++at;
        continue;
      }
      size_t next = parse_one(at + 1);
      if (next == kNotASwitch) {
        if (first) return false;
        // An unknown switch after a good one is passed over: in "/C/tmp" the C counts and "tmp" is
        // skipped, while in "/tmp/C" the whole word is a path.
        ++at;
      } else {
        at = next;
      }
      first = false;
    }
    return true;
  }

 private:
  static constexpr size_t kNotASwitch = std::string_view::npos;

  // Parses the switch whose name starts at `at`; returns where scanning
  // goes on (the next "/" or the end of the word).
  size_t parse_one(size_t at) {
    // Sets `target` only on a full name with a terminator after it, and otherwise leaves it alone,
    // so the calls below can be tried one after another.
    auto flag = [&](std::string_view name, bool& target) -> bool {
      if (names(w_, at, name) && is_terminator(w_, at + name.size())) {
        target = true;
        return true;
      }
      return false;
    };
    const size_t end = w_.size();
    auto rest_after = [&](size_t from) { return std::string(w_.substr(from)); };
    if (flag("IND", out_.index_maintenance)) return at + 3;
    if (flag("INT", out_.language_builder)) return at + 3;
    if (flag("RUN", out_.fixed_database_builder)) return at + 3;
    if (names(w_, at, "SID") && is_separator(w_, at + 3)) {
      // The value runs to the end of the word, slashes included, so a further switch needs a word
      // of its own.
      out_.station_id = rest_after(at + 4).substr(0, CommandLine::kMaxStationId);
      return end;
    }
    // No terminator is asked for after the digit: "/COM2P" gives port 2 with pulse dialling.
    if (names(w_, at, "COM") && at + 3 < end && w_[at + 3] >= '1' && w_[at + 3] <= '4') {
      out_.com_port = w_[at + 3] - '0';
      size_t next = at + 4;
      if (next < end && upper(w_[next]) == 'P') {
        out_.pulse_dialling = true;
        ++next;
      }
      return next;
    }
    if (names(w_, at, "CS") && is_terminator(w_, at + 2)) {
      out_.colour_segment = true;
      out_.retrace_wait = true;
      return at + 2;
    }
    if (flag("C", out_.colour_segment)) return at + 1;
    if (flag("F5", out_.record_entry_option)) return at + 2;
    if (flag("F", out_.no_bright_background)) return at + 1;
    if (flag("V", out_.force_bright_background)) return at + 1;
    if (flag("M", out_.force_monochrome)) return at + 1;
    if (flag("S", out_.skip_disk_space)) return at + 1;
    if (flag("W", out_.translate_output)) return at + 1;
    if (names(w_, at, "L") && is_terminator(w_, at + 1)) {
      out_.structure_cache_limit = 3;
      return at + 1;
    }
    // E is matched without a terminator, and parse_execution records an error instead of answering
    // kNotASwitch.
    if (names(w_, at, "E")) return parse_execution(at + 1);
    if (names(w_, at, "X") && at + 1 < end && is_separator(w_, at + 2)) {
      const char kind = upper(w_[at + 1]);
      // Another letter gives 0, and the word then falls through to kNotASwitch.
      const int action = kind == 'M' ? 3 : kind == 'R' ? 4 : kind == 'X' ? 2 : 0;
      if (action != 0) return parse_start_panel(at + 3, action);
    }
    if (names(w_, at, "Z") && is_separator(w_, at + 1)) return parse_start_panel(at + 2, 1);
    if (names(w_, at, "P") && is_separator(w_, at + 1)) return parse_start_panel(at + 2, 0);
    if (names(w_, at, "U") && is_separator(w_, at + 1)) {
      std::string value = rest_after(at + 2);
      size_t colon = value.find(':');
      // "/U=AB:CD" gives user AB and password CD. Without a colon, find returns the largest
      // size_t, so the minimum is the field limit and the password stays unset.
      out_.login_user = value.substr(0, std::min(colon, CommandLine::kMaxLoginField));
      if (colon != std::string::npos) {
        out_.login_password = value.substr(colon + 1, CommandLine::kMaxLoginField);
      }
      return end;
    }
    if (names(w_, at, "D") && is_separator(w_, at + 1)) {
      std::string path = rest_after(at + 2);
      // A path of three characters or fewer, such as a bare drive root, is ignored.
      if (path.size() > 3) out_.work_directory = path;
      return end;
    }
    return kNotASwitch;
  }

  // "/XM=12" arrives with action 3 and sets panel 12. Without a readable number neither field
  // changes; action 0 sets the panel and leaves start_action alone.
  size_t parse_start_panel(size_t at, int action) {
    size_t p = at;
    if (std::optional<int> n = read_number(w_, p)) {
      out_.start_panel = *n;
      if (action != 0) out_.start_action = action;
    }
    return skip_to_next_switch(p);
  }

  size_t parse_execution(size_t at) {
    const char kind = at < w_.size() ? upper(w_[at]) : ' ';
    if (std::string_view("MRITL").find(kind) == std::string_view::npos ||
        !is_separator(w_, at + 1)) {
      out_.error = CommandLine::Error::kExecution;
      return w_.size();
    }
    size_t p = at + 2;
    switch (kind) {
      case 'M': {
        out_.auto_exec_kind = 1;
        out_.auto_exec_numbers = {};
        // "/EM=3-12" fills the first two entries with 3 and 12. The list ends at a missing number,
        // at a missing hyphen or when the array is full; the remaining entries stay 0. A number
        // has at most two digits, so it fits the byte.
        for (size_t i = 0; i < out_.auto_exec_numbers.size(); ++i) {
          std::optional<int> n = read_number(w_, p);
          if (!n) break;
          out_.auto_exec_numbers[i] = static_cast<uint8_t>(*n);
          if (p >= w_.size() || w_[p] != '-') break;
          ++p;
        }
        out_.start_action = 2;
        return skip_to_next_switch(p);
      }
      case 'R':
      case 'L':
        out_.auto_exec_kind = 2;
        return skip_to_next_switch(p);
      default:  // I, T
        out_.auto_exec_kind = 3;
        // The name takes the rest of the word because a path may contain "/". It is stored even
        // when the check below refuses it.
        out_.batch_file = std::string(w_.substr(p));
        if (!valid_batch_file_name(out_.batch_file)) {
          out_.error = CommandLine::Error::kInputFileName;
        }
        return w_.size();
    }
  }

  size_t skip_to_next_switch(size_t p) {
    size_t slash = w_.find('/', p);
    return slash == std::string_view::npos ? w_.size() : slash;
  }

  std::string_view w_;
  CommandLine& out_;
};

}  // namespace

// Argument borders are lost here: an argument with a blank inside is cut into separate words by
// parse_command_line.
std::string command_tail(const std::vector<std::string>& arguments) {
  std::string tail;
  for (const std::string& a : arguments) {
    if (!tail.empty()) tail += ' ';
    tail += a;
  }
  return tail;
}

CommandLine parse_command_line(std::string_view tail) {
  CommandLine out;
  while (!tail.empty() && tail.back() == ' ') tail.remove_suffix(1);
  size_t at = 0;
  while (at < tail.size()) {
    if (tail[at] == ' ') {
      ++at;
      continue;
    }
    size_t end = tail.find(' ', at);
    if (end == std::string_view::npos) end = tail.size();
    std::string_view word = tail.substr(at, end - at);
    // Moved on before the word is examined, so that the `continue` below cannot read the same word
    // again.
    at = end;
    if (word[0] == '/' && SwitchParser(word, out).parse()) continue;
    // The first such word wins; later ones are dropped.
    if (out.database.empty()) out.database = std::string(word);
  }
  return out;
}

// Accepts a name with a directory or drive part whatever its length; a bare name must have at most
// eight characters, one optional dot and at most three characters after it. "TRANS.DAT" has 5
// before the dot and 9 - 5 - 1 = 3 after it and passes, while "A.B.C" fails on its second dot.
bool valid_batch_file_name(std::string_view name) {
  if (name.empty() || name.find_first_of(" *?+;[],") != std::string_view::npos) {
    return false;
  }
  const bool has_directory = name.find_first_of("/\\:") != std::string_view::npos;
  if (has_directory) return true;
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return name.size() <= 8;
  return dot <= 8 && name.size() - dot - 1 <= 3 &&
         name.find('.', dot + 1) == std::string_view::npos;
}

// Finds the first "/D" in either case and returns the path behind it, or an empty string when
// there is none. "/D=/home/zq /C" gives "/home/zq": one separator is skipped if present, and the
// blank ends the path.
std::string work_directory_from_variable(std::string_view value) {
  size_t at = std::string_view::npos;
  // Adding to i instead of subtracting from the size keeps an empty value from wrapping the
  // unsigned bound.
  for (size_t i = 0; i + 1 < value.size(); ++i) {
    if (value[i] == '/' && (value[i + 1] == 'D' || value[i + 1] == 'd')) {
      at = i + 2;
      break;
    }
  }
  if (at == std::string_view::npos) return {};
  if (at < value.size() && (value[at] == '=' || value[at] == '-')) ++at;
  std::string path;
  // Blanks before the path are skipped without counting towards the limit of 65 characters; a
  // longer path is cut there.
  for (size_t i = at; i < value.size() && path.size() < 65; ++i) {
    if (value[i] == '\0') break;
    // A blank ends the path: paths on this system contain "/" themselves.
    if (value[i] == ' ') {
      if (!path.empty()) break;
      continue;
    }
    path += value[i];
  }
  return path;
}

}  // namespace zq
