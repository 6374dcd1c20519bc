// damage_files [--variants=N] [--seed=S] [--no-fifos]: N damaged variants of the demo's
// files (seeds S, S+1, ...), every tool and the program run over each;
// prints every fault with the seed that replays it, then a summary. Exit
// status 1 when any run went wrong.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/file_damage.h"

int main(int argc, char** argv) {
  long variants = 200;
  uint32_t first = 1;
  bool fifos = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--variants=", 11) == 0) {
      variants = std::atol(argv[i] + 11);
    } else if (std::strncmp(argv[i], "--seed=", 7) == 0) {
      first = static_cast<uint32_t>(std::strtoul(argv[i] + 7, nullptr, 10));
    } else if (std::strcmp(argv[i], "--no-fifos") == 0) {
      fifos = false;
    } else {
      std::fprintf(stderr,
                   "usage: damage_files [--variants=N] [--seed=S] [--no-fifos]\n");
      return 2;
    }
  }
  const zq::testing::DamagedDemo demo;
  if (!demo.error().empty()) {
    std::fprintf(stderr, "damage_files: the demo could not be built: %s\n",
                 demo.error().c_str());
    return 1;
  }
  long faulty = 0;
  for (long v = 0; v < variants; ++v) {
    const uint32_t seed = first + static_cast<uint32_t>(v);
    const zq::testing::DamagedDemo::Outcome o = demo.run(seed, fifos);
    if (o.faults.empty()) continue;
    ++faulty;
    for (const std::string& f : o.faults) {
      std::printf("seed %u (%s): %s\n", seed, o.damage.c_str(), f.c_str());
    }
    std::fflush(stdout);
  }
  std::printf("%ld variants from seed %u: %ld with faults\n", variants, first, faulty);
  return faulty == 0 ? 0 : 1;
}
