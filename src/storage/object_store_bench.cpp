// Object store cycles: allocate, read and free objects of mixed sizes in a
// store that holds a few thousand objects, through the block cache.
//
//   bench_object_store

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "platform/memory_env.h"
#include "platform/posix_env.h"
#include "storage/storage.h"
#include "testing/temp_dir.h"

namespace zq {
namespace {

// Args: pool size, 1 = host file (else the memory env).
void BM_AllocateReadFree(benchmark::State& state) {
  testing::TempDir dir;
  PosixEnv host;
  MemoryEnv memory;
  Env& env = state.range(1) != 0 ? static_cast<Env&>(host) : memory;
  QuietNotices notices(env);
  Storage storage(env, notices,
                  {.cache_buffers = static_cast<int>(state.range(0)),
                   .network_mode = false});
  const std::string path = state.range(1) != 0 ? dir.file("b.txx") : "/b.txx";
  storage.files().register_file(kTextFileNumber, path, 32);
  if (!storage.files().open(kTextFileNumber)) {
    state.SkipWithError("cannot open the file");
    return;
  }
  ObjectStore& store = storage.text_store();
  std::mt19937 rng(3);
  auto random_size = [&] { return 1 + (rng() % 8 == 0 ? rng() % 2000 : rng() % 200); };
  std::vector<uint32_t> live;
  std::vector<uint8_t> data(2100, 0x33);
  for (int i = 0; i < 4000; ++i) {
    live.push_back(store.store(std::span<const uint8_t>(data).first(random_size())));
  }
  for (auto _ : state) {
    // One cycle: free a random object, read another, store a new one.
    const size_t victim = rng() % live.size();
    store.free(live[victim]);
    benchmark::DoNotOptimize(store.read(live[rng() % live.size()]).size());
    live[victim] = store.store(std::span<const uint8_t>(data).first(random_size()));
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_AllocateReadFree)
    ->ArgsProduct({{128, 512, 2048}, {0, 1}})
    ->ArgNames({"pool", "host"});

}  // namespace
}  // namespace zq

BENCHMARK_MAIN();
