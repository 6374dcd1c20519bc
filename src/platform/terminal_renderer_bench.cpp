// Bytes and time the renderer spends on typical screen changes.
//
//   bench_terminal_renderer
//
// The "bytes" counter is the output of one frame.

#include <benchmark/benchmark.h>

#include "platform/terminal_renderer.h"

namespace zq {
namespace {

// Letters run A..Z from cell to cell, so seeds 0 and 1 differ in every cell. Below row 0, one
// group of seven cells in five has 0x1E, which makes a full repaint include colour changes.
CellGrid text_screen(uint8_t seed) {
  CellGrid g;
  for (int i = 0; i < kScreenCells; ++i) {
    const int row = i / kScreenColumns;
    const uint8_t ch = static_cast<uint8_t>('A' + (i + seed) % 26);
    const uint8_t attr = row == 0 ? 0x70 : (i / 7 + seed) % 5 == 0 ? 0x1E : 0x1F;
    g[i] = {ch, attr};
  }
  return g;
}

void run(benchmark::State& state, const CellGrid& a, const CellGrid& b) {
  TerminalRenderer renderer;
  std::string out;
  const CursorState cursor{10, 20, true};
  // The first full frame stays outside the timed loop and the byte count; b comes next, since
  // repeating a would send nothing.
  renderer.render(a, cursor, out);
  size_t bytes = 0;
  int frames = 0;
  bool flip = false;
  for (auto _ : state) {
    out.clear();
    renderer.render(flip ? a : b, cursor, out);
    flip = !flip;
    bytes += out.size();
    ++frames;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes) / frames;
}

void BM_OneChangedCell(benchmark::State& state) {
  CellGrid a = text_screen(0);
  CellGrid b = a;
  b[12 * kScreenColumns + 40] = {'#', 0x4F};
  run(state, a, b);
}
BENCHMARK(BM_OneChangedCell);

void BM_OneChangedWord(benchmark::State& state) {
  CellGrid a = text_screen(0);
  CellGrid b = a;
  // A lower-case x differs from every letter of text_screen, and cells 430..437 all have 0x1F, so
  // the eight go out as one run.
  for (int c = 30; c < 38; ++c) b[5 * kScreenColumns + c].ch = 'x';
  run(state, a, b);
}
BENCHMARK(BM_OneChangedWord);

void BM_WholeScreenChanged(benchmark::State& state) {
  run(state, text_screen(0), text_screen(1));
}
BENCHMARK(BM_WholeScreenChanged);

void BM_WholeScreenOfBoxCharacters(benchmark::State& state) {
  CellGrid a;
  CellGrid b;
  // Both characters are box lines of three UTF-8 bytes; one attribute per frame means one colour
  // change for the whole screen.
  a.fill({0xC4, 0x1F});
  b.fill({0xCD, 0x4E});
  run(state, a, b);
}
BENCHMARK(BM_WholeScreenOfBoxCharacters);

}  // namespace
}  // namespace zq

BENCHMARK_MAIN();
