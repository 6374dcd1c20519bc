/*
 * Turns one seed into repeatable damage of a database's files, then runs the tools and the
 * interactive program over the result and gathers what went wrong as text. The pristine demo is
 * built once, and each run copies it into a fresh directory, damages the copy and only then starts
 * the programs. One random generator is passed through all the choices, so adding, dropping or
 * reordering a draw changes what existing seeds produce. An empty list of faults means the runs
 * passed.
 */
#include "tests/file_damage.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "tests/program_runner.h"

namespace zq::testing {
namespace {

namespace fs = std::filesystem;

using Bytes = std::string;

void write_whole(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Writes the low byte first and does nothing when the three bytes don't fit, so the file's size
// never changes here.
void put_u24(Bytes& b, size_t at, uint32_t v) {
  if (at + 3 > b.size()) return;
  for (int i = 0; i < 3; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Gives 0 past the end. The casts keep a byte of 0x80 or more from being sign-extended over the
// higher bits; 2C 01 00 reads as 300.
uint32_t get_u24(const Bytes& b, size_t at) {
  if (at + 3 > b.size()) return 0;
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
         static_cast<uint8_t>(b[at + 2]) << 16;
}

// One damage of the file at `path`; says what it did.
std::string damage_one(const std::string& path, std::mt19937& rng, bool fifos) {
  Bytes b = read_file(path);
  const size_t size = b.size();
  auto at = [&](size_t align) -> size_t {
    if (size == 0) return 0;
    return (rng() % size) / align * align;
  };
  // Kinds 2 and 3 share a case, so filled blocks come up twice as often. Without FIFOs kind 6
  // becomes 7 with no new draw.
  uint32_t kind = rng() % 8;
  if (kind == 6 && !fifos) kind = 7;
  switch (kind) {
    case 0: {  // cut short
      // One cut in three keeps fewer than 40 bytes, to land in or near the 32-byte control record;
      // the others fall anywhere.
      const size_t keep = size == 0 ? 0 : (rng() % 3 == 0 ? rng() % 40 : rng() % size);
      b.resize(keep);
      write_whole(path, b);
      return "cut to " + std::to_string(keep) + " bytes";
    }
    case 1: {  // flipped bytes
      const int n = 1 + static_cast<int>(rng() % 8);
      std::string where;
      for (int i = 0; i < n && size > 0; ++i) {
        const size_t p = at(1);
        // The mask is 1 to 255, because XOR with 0 would leave the byte as it was.
        b[p] = static_cast<char>(b[p] ^ static_cast<char>(1 + rng() % 255));
        where += " " + std::to_string(p);
      }
      write_whole(path, b);
      return "bytes flipped at" + where;
    }
    case 2:
    case 3: {  // a zeroed or 0xFF block of 32 or 512 bytes
      const size_t length = rng() % 2 ? 32 : 512;
      // The start is a multiple of the length, and the fill stops at the end of the file: with 700
      // bytes and length 512, a block at 512 covers 188.
      const size_t p = at(length);
      const char fill = (rng() % 2) ? '\0' : '\xFF';
      for (size_t i = p; i < std::min(size, p + length); ++i) b[i] = fill;
      write_whole(path, b);
      return std::string(fill ? "0xFF" : "zero") + " block of " +
             std::to_string(length) + " at " + std::to_string(p);
    }
    case 4: {  // absurd count or record length in the control record
      const uint32_t count = get_u24(b, 28);
      const uint32_t counts[] = {0, 1, count + 1, count * 100 + 7, 0xFFFFFF};
      if (rng() % 3 == 0 && size >= 28) {
        const uint16_t lengths[] = {0, 1, 31, 0xFFFF};
        const uint16_t l = lengths[rng() % std::size(lengths)];
        b[26] = static_cast<char>(l & 0xFF);
        b[27] = static_cast<char>(l >> 8);
        write_whole(path, b);
        return "record length " + std::to_string(l);
      }
      // Masked to the three bytes stored, so the count reported is the one written: 3 can become
      // 307, and 0xFFFFFF + 1 wraps to 0.
      const uint32_t c = counts[rng() % std::size(counts)] & 0xFFFFFF;
      put_u24(b, 28, c);
      write_whole(path, b);
      return "count " + std::to_string(c);
    }
    case 5: {  // an absurd 3-byte pointer somewhere past the control record
      if (size < 40) return "nothing (too short for a pointer)";
      // The last possible start is size - 3, so the pointer always fits: 40 bytes give 32 to 37.
      const size_t p = 32 + rng() % (size - 34);
      const uint32_t subblocks = static_cast<uint32_t>(size / 32);
      const uint32_t values[] = {0xFFFFFF,
                                 0xFF0001,
                                 subblocks - 1,
                                 subblocks + 1,
                                 static_cast<uint32_t>(rng() % (subblocks + 4)),
                                 1,
                                 2};
      const uint32_t v = values[rng() % std::size(values)];
      put_u24(b, p, v);
      write_whole(path, b);
      return "pointer " + std::to_string(v) + " at " + std::to_string(p);
    }
    case 6:
      // The old file has to go first, since mkfifo fails on an existing path. Opening a FIFO to
      // read blocks while it has no writer, which the run deadline catches.
      fs::remove(path);
      mkfifo(path.c_str(), 0644);
      return "a FIFO in its place";
    default:
      fs::remove(path);
      fs::create_directory(path);
      return "a directory in its place";
  }
}

}  // namespace

// `files` must not be empty, and its first name must be the structure file, which is favoured.
std::string damage_files(const std::string& directory,
                         const std::vector<std::string>& files, uint32_t seed,
                         bool fifos) {
  std::mt19937 rng(seed);
  std::string what;
  const int damages = seed % 5 == 0 ? 2 : 1;
  for (int i = 0; i < damages; ++i) {
    // The structure file holds the definitions everything reads: half the
    // damage goes there.
    const std::string& name = rng() % 2 ? files.front() : files[rng() % files.size()];
    const std::string path = directory + "/" + name;
    // A second damage may draw a name the first turned into a FIFO or directory; it is skipped,
    // not redrawn.
    if (!fs::is_regular_file(path)) continue;
    if (!what.empty()) what += "; ";
    what += name + ": " + damage_one(path, rng, fifos);
  }
  return what;
}

namespace {

constexpr int kToolDeadlineSeconds = 30;

// What is wrong with one run, or "".
std::string fault_of(const std::string& what, const ProgramRun& r, bool must_explain) {
  // Looked for first, because a sanitizer's report is itself output and would pass for an
  // explained failure below.
  for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:"}) {
    if (r.standard_error.find(report) != std::string::npos) {
      return what + ": sanitizer report\n" + r.standard_error.substr(0, 2000);
    }
  }
  if (r.timed_out)
    return what + ": still running after " + std::to_string(kToolDeadlineSeconds) +
           " s";
  if (r.exit_code < 0)
    return what + ": ended by a signal\n" + r.standard_error.substr(0, 2000);
  if (must_explain && r.exit_code != 0 && r.standard_error.empty() &&
      r.standard_output.empty()) {
    return what + ": failed with status " + std::to_string(r.exit_code) +
           " and no message";
  }
  return "";
}

}  // namespace

std::vector<std::string> faults_of_runs(const std::string& directory,
                                        const std::string& structure, int panels) {
  std::vector<std::string> faults;
  auto note = [&](const std::string& fault) {
    if (!fault.empty()) faults.push_back(fault);
  };
  const std::string tool = built_program("zqtool");
  const std::string path = directory + "/" + structure;
  auto run_tool = [&](const std::vector<std::string>& args) {
    std::string what = "zqtool";
    // The path is shortened to the file name, so a fault reads the same whichever directory it
    // came from.
    for (const std::string& a : args) what += " " + (a == path ? structure : a);
    note(fault_of(
        what, run_program(tool, args, "", directory, {}, kToolDeadlineSeconds), true));
  };
  run_tool({"describe", path});
  run_tool({"check", path});
  for (int p = 1; p <= panels; ++p) run_tool({"dump", path, std::to_string(p)});

  // Into each panel in turn: page forward and back, open the list window.
  std::string keys = "Enter\n";
  for (int p = 0; p < panels; ++p) {
    keys += "Enter\nPageDown\nPageDown\nPageUp\nF8\nDown\nEscape\nEscape\nEscape\n";
    // Panel p + 2 is reached by p + 1 Downs, which relies on the Escapes leaving the menu at its
    // first entry.
    for (int i = 0; i <= p; ++i) keys += "Down\n";
  }
  // Failing silently is no fault here, unlike for the tools.
  note(fault_of("the program",
                run_program(built_program("zq26yu"), {"/D=" + directory}, keys,
                            directory, {}, kToolDeadlineSeconds),
                false));
  return faults;
}

namespace {

const std::vector<std::string> kDemoFiles = {
    "SHOP.STR",    "SHOP.TXX",   "SHOP.IND", "CUSTOMER.DAT",
    "PRODUCT.DAT", "ORDERS.DAT", "LINES.DAT"};

}  // namespace

DamagedDemo::DamagedDemo() {
  error_ = create_database(pristine_.path(), "SHOP.STR", demo_schema());
}

// Needs an empty error(): copy_file throws when a demo file is missing.
DamagedDemo::Outcome DamagedDemo::run(uint32_t seed, bool fifos) const {
  TempDir dir;
  for (const std::string& name : kDemoFiles) {
    fs::copy_file(pristine_.file(name), dir.file(name),
                  fs::copy_options::overwrite_existing);
  }
  Outcome outcome;
  outcome.damage = damage_files(dir.path(), kDemoFiles, seed, fifos);
  outcome.faults = faults_of_runs(dir.path(), "SHOP.STR", kPanels);
  return outcome;
}

}  // namespace zq::testing
