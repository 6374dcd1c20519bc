// The long-text editor at the size of its largest texts:
//
//   BM_LoadAndPack: a 60 KB text (paragraphs of words) loaded into the
//   text buffer and packed back into a new object, per round.
//   BM_RandomKeys: random single-character inserts, Del and Backspace
//   through the editor's commands in a 78 x 20 window over that text, with
//   the window laid out and drawn after each key and the screen presented
//   to a fake console; the time is per key. With argument 1 the text is a
//   report body, whose status line names the section at the cursor
//   before each key (found from the text's start).
//
// The pages and the text file are in memory (MemoryEnv) behind a block
// cache of the original 128 buffers, so the figures are CPU time of the
// buffer, the layout and the drawing, not of a disk.
//
//   bench_editor [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "editor/editor_test_util.h"

namespace zq {
namespace {

std::string sixty_kilobytes() {
  std::mt19937 rng(7);
  static const char* kWords[] = {"the",   "record", "long",     "text",
                                 "of",    "a",      "database", "field",
                                 "notes", "kept",   "with",     "words"};
  std::string text;
  while (text.size() < 60 * 1024) {
    const int words = 20 + static_cast<int>(rng() % 60);
    for (int i = 0; i < words; ++i) {
      text += kWords[rng() % std::size(kWords)];
      text += ' ';
    }
    text += '\n';
  }
  return text;
}

void BM_LoadAndPack(benchmark::State& state) {
  EditorRig rig(BlockCache::kOriginalBufferCount);
  const std::string text = sixty_kilobytes();
  const uint32_t object = rig.store_text(text);
  for (auto _ : state) {
    rig.buffer().open(object, &rig.texts(), rig.texts());
    const uint32_t packed = rig.buffer().save();
    rig.buffer().close();
    rig.texts().free(packed);
    benchmark::DoNotOptimize(packed);
  }
  state.SetLabel("60 KB, " + std::to_string(text.size()) + " bytes, 128 cache buffers");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadAndPack)->Unit(benchmark::kMicrosecond);

void BM_RandomKeys(benchmark::State& state) {
  EditorRig rig(BlockCache::kOriginalBufferCount);
  const uint32_t object = rig.store_text(sixty_kilobytes());
  EditRequest r = rig.request(object, 78, 20);
  r.modes.start_position = 30000;
  const bool report_body = state.range(0) == 1;
  r.modes.report_mode = report_body;
  r.modes.report_layout_mode = report_body;
  rig.editor().begin(r);
  const std::vector<EditorKey> edits = editor_keys("abcdefg h<Del><Bs>");
  const std::vector<EditorKey> moves = editor_keys("<Left><Right><Up><Down>");
  std::mt19937 rng(11);
  for (auto _ : state) {
    const unsigned dice = rng() % 10;
    rig.editor().take_key(dice < 8 ? edits[rng() % edits.size()]
                                   : moves[rng() % moves.size()]);
  }
  state.SetLabel(std::string(report_body ? "a report body, " : "a long text, ") +
                 "78 x 20 window, 60 KB text, 128 cache buffers, drawn after each key");
  (void)rig.editor().finish();
}
BENCHMARK(BM_RandomKeys)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zq

BENCHMARK_MAIN();
