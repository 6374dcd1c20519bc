// Runs a libFuzzer entry point without libFuzzer: every file of the seed
// corpus given on the command line, then random inputs (fixed seed, some of
// them mutations of the seeds) until the time is up.
//
//   fuzz_NAME [--seconds=N] [--seed=N] [CORPUS_DIR_OR_FILE...]

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// The linked fuzz target defines this function, and C linkage keeps the symbol name the same on
// both sides. Its return value is ignored below, so a target reports a failure by ending the
// process.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// A file that cannot be opened reads as empty, so it still becomes a seed of zero bytes.
std::vector<uint8_t> read_whole(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 3;
  uint32_t seed = 12345;
  std::vector<std::vector<uint8_t>> seeds;
  for (int i = 1; i < argc; ++i) {
    // The 10 is the length of "--seconds=". Text that is not a number gives 0, which replays the
    // seeds and skips the random loop.
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) {
      seconds = std::atof(argv[i] + 10);
    } else if (std::strncmp(argv[i], "--seed=", 7) == 0) {
      seed = static_cast<uint32_t>(std::strtoul(argv[i] + 7, nullptr, 10));
    } else if (std::filesystem::is_directory(argv[i])) {
      // Subdirectories are not entered. The iteration order is unspecified, so the same --seed may
      // pick other files on another machine.
      for (const auto& e : std::filesystem::directory_iterator(argv[i])) {
        if (e.is_regular_file()) seeds.push_back(read_whole(e.path()));
      }
    } else if (std::filesystem::exists(argv[i])) {
      seeds.push_back(read_whole(argv[i]));
    }
  }
  // The seeds run unmodified before the clock starts, so replaying them takes nothing from the
  // time limit.
  for (const auto& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());

  std::mt19937 rng(seed);
  auto until = std::chrono::steady_clock::now() +
               std::chrono::duration<double>(seconds);
  long runs = 0;
  std::vector<uint8_t> input;
  while (std::chrono::steady_clock::now() < until) {
    // With seeds loaded, about three runs in four mutate one. The emptiness test comes first
    // because the next line takes a remainder by seeds.size().
    if (!seeds.empty() && rng() % 4 != 0) {
      input = seeds[rng() % seeds.size()];
      int edits = 1 + static_cast<int>(rng() % 8);
      for (int e = 0; e < edits; ++e) {
        switch (rng() % 4) {
          case 0:  // flip a byte
            if (!input.empty()) input[rng() % input.size()] = static_cast<uint8_t>(rng());
            break;
          case 1:  // insert a byte
            // The + 1 lets the new byte land after the last one.
            input.insert(input.begin() + static_cast<long>(input.empty() ? 0 : rng() % (input.size() + 1)),
                         static_cast<uint8_t>(rng()));
            break;
          case 2:  // drop a byte
            if (!input.empty()) input.erase(input.begin() + static_cast<long>(rng() % input.size()));
            break;
          default:  // duplicate a run
            if (input.size() > 2) {
              size_t a = rng() % input.size();
              // The run stays inside the input: with 20 bytes and a = 15, n is 1 to 5.
              size_t n = 1 + rng() % std::min<size_t>(16, input.size() - a);
              // The run is copied out first because a vector must not insert a range of its own
              // elements.
              std::vector<uint8_t> run(input.begin() + static_cast<long>(a),
                                       input.begin() + static_cast<long>(a + n));
              input.insert(input.begin() + static_cast<long>(rng() % input.size()),
                           run.begin(), run.end());
            }
            break;
        }
      }
    } else {
      // Lengths go from 0 to 255, so empty inputs are tried too.
      input.resize(rng() % 256);
      for (auto& b : input) b = static_cast<uint8_t>(rng());
    }
    LLVMFuzzerTestOneInput(input.data(), input.size());
    ++runs;
  }
  std::printf("%zu seeds, %ld random runs\n", seeds.size(), runs);
  return 0;
}
