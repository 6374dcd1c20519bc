// zqsys: compiles the sources of the system file into ZQ.SYS, or prints a
// system file back as source.
//
//   zqsys -o ZQ.SYS SOURCE...     compile
//   zqsys --print ZQ.SYS          print as source on standard output

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/posix_env.h"
#include "console/system_file_source.h"
#include "console/system_file_writer.h"

namespace {

// Status 2 is kept for a wrong command line; files that cannot be read, parsed or written give 1.
int usage() {
  std::fprintf(stderr, "usage: zqsys -o ZQ.SYS SOURCE...\n       zqsys --print ZQ.SYS\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  zq::PosixEnv env;
  // This form is tested first, as its two arguments are too few for the compile form, which needs
  // -o, the output and at least one source.
  if (args.size() == 2 && args[0] == "--print") {
    auto contents = zq::read_system_file(env, args[1]);
    if (!contents) {
      std::fprintf(stderr, "zqsys: %s is not a readable system file (DOS error %d)\n",
                   args[1].c_str(), contents.dos_code());
      return 1;
    }
    std::cout << zq::print_system_file_source(contents.value());
    return 0;
  }
  if (args.size() < 3 || args[0] != "-o") return usage();
  // All sources are parsed into this one object, in command line order, on top of the defaults.
  zq::SystemFileContents contents = zq::default_system_file_contents();
  for (size_t i = 2; i < args.size(); ++i) {
    // Binary mode hands the parser the file's bytes with line ends unchanged.
    std::ifstream in(args[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "zqsys: cannot read %s\n", args[i].c_str());
      return 1;
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    try {
      zq::parse_system_file_source(text, args[i], contents);
    } catch (const zq::SourceError& e) {
      // Leaving here comes before any writing, so a source error does not touch an existing output
      // file.
      std::fprintf(stderr, "zqsys: %s\n", e.what());
      return 1;
    }
  }
  // The file is written once, after the last source has parsed.
  if (zq::Status s = zq::write_system_file(env, args[1], contents); !s) {
    std::fprintf(stderr, "zqsys: cannot write %s (DOS error %d)\n", args[1].c_str(), s.dos_code());
    return 1;
  }
  return 0;
}
