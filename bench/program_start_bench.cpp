// Time from starting the program to its first screen, through the script
// console: the program starts, draws the database list, takes a snapshot at
// its first wait for a key and ends (the keys have run out). The figure is
// the whole run; the start-up part is the time to the first snapshot.
//
//   bench_program_start [RUNS]      (default 50)

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 50;
  zq::testing::TempDir dir;
  std::ofstream(dir.file("keys")) << "<dump>\n";
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
      setenv("ZQ_CONSOLE", "script", 1);
      setenv("ZQ_KEYS", dir.file("keys").c_str(), 1);
      setenv("ZQ_SCREEN", dir.file("screen").c_str(), 1);
      if (chdir(dir.path().c_str()) != 0) _exit(127);
      const std::string d = "/D=" + dir.path();
      execl(ZQ_PROGRAM, ZQ_PROGRAM, d.c_str(), nullptr);
      _exit(127);
    }
    waitpid(child, nullptr, 0);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("start, first screen and orderly end, %d runs: median %.2f ms, best %.2f ms "
              "(target: first screen within 20 ms)\n",
              runs, ms[ms.size() / 2], ms.front());
  return 0;
}
