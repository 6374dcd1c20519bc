// The object store against a model: a map from object pointer to contents.
// Random allocations, frees, replacements and writes, with the whole store
// checked after every step and once more after reopening it from disk.

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "platform/memory_env.h"
#include "storage/object_store.h"
#include "storage/object_store_check.h"
#include "storage/recording_notices.h"
#include "storage/storage.h"

namespace zq {
namespace {

constexpr char kPath[] = "/model.txx";
constexpr int kSteps = 2000;
constexpr size_t kMostObjects = 60;

using Model = std::map<uint32_t, std::vector<uint8_t>>;

// Applies each step to the store and to the map alike, so that the two must agree after it. One
// seeded generator supplies the dice, sizes and bytes, which makes a failing run repeatable.
class ModelRun {
 public:
  explicit ModelRun(uint32_t seed) : rng_(seed) { open(); }

  void open() {
    // The old storage goes first; env_ stays, and with it the file that the new storage opens.
    storage_.reset();
    // A small pool, so that blocks are evicted and written back mid-step.
    storage_ = std::make_unique<Storage>(env_, notices_,
                                         StorageOptions{.cache_buffers = 8});
    storage_->files().register_file(kTextFileNumber, kPath, 32);
    ASSERT_TRUE(storage_->files().open(kTextFileNumber));
  }
  ObjectStore& store() { return storage_->text_store(); }

  void step() {
    const int dice = static_cast<int>(rng_() % 100);
    // An empty model always stores, which also keeps pick() from taking a remainder by zero. At 60
    // objects a dice below 40 falls through to the free branch, so the number comes down again.
    if (model_.empty() || (dice < 40 && model_.size() < kMostObjects)) {
      std::vector<uint8_t> data = random_data();
      const uint32_t p = store().store(data);
      ASSERT_EQ(model_.count(p), 0u) << "pointer " << p << " handed out twice";
      model_[p] = std::move(data);
    } else if (dice < 70) {
      auto it = pick();
      store().free(it->first);
      model_.erase(it);
    } else if (dice < 88) {
      auto it = pick();
      std::vector<uint8_t> data = random_data();
      const ObjectStore::Replaced r = store().replace(data, it->first);
      // A moved object may land where the old one was freed.
      if (!r.moved) {
        ASSERT_EQ(r.pointer, it->first);
      }
      // Erased first, since a replacement in place returns the same pointer. An entry still found
      // at the new pointer would be another live object.
      model_.erase(it);
      ASSERT_EQ(model_.count(r.pointer), 0u);
      model_[r.pointer] = std::move(data);
    } else if (dice < 96) {
      auto it = pick();
      for (uint8_t& b : it->second) b = static_cast<uint8_t>(rng_());
      store().write(it->second, it->first);
    } else {
      storage_->files().flush(kTextFileNumber);
    }
  }

  void check_against_model() {
    const StoreCheck check = check_object_store(store());
    for (const std::string& p : check.problems) ADD_FAILURE() << p;
    // Equal counts, together with every model pointer being found below, mean that the store holds
    // no extra object.
    ASSERT_EQ(check.objects.size(), model_.size());
    for (const auto& [p, data] : model_) {
      auto found = check.objects.find(p);
      ASSERT_NE(found, check.objects.end()) << "object " << p << " is missing";
      const ObjectBuffer& o = store().read(p);
      ASSERT_EQ(std::vector<uint8_t>(o.data().begin(), o.data().end()), data)
          << "object " << p;
    }
  }

  Model& model() { return model_; }
  Storage& storage() { return *storage_; }

 private:
  std::vector<uint8_t> random_data() {
    // Mostly small objects, some of several blocks, a few for chain 21.
    const uint32_t kind = rng_() % 10;
    // The ranges are 1 to 120, 121 to 620 and 650 to 3149 bytes. The last begins at (650 + 4 + 31)
    // / 32 = 21 subblocks, long enough for chain 21.
    const uint32_t size = kind < 6   ? 1 + rng_() % 120
                          : kind < 9 ? 121 + rng_() % 500
                                     : 650 + rng_() % 2500;
    std::vector<uint8_t> data(size);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng_());
    return data;
  }
  Model::iterator pick() {
    auto it = model_.begin();
    std::advance(it, static_cast<long>(rng_() % model_.size()));
    return it;
  }

  std::mt19937 rng_;
  MemoryEnv env_;
  RecordingNotices notices_;
  // Declared after env_ and notices_, and so destroyed before them, because it is built on both.
  std::unique_ptr<Storage> storage_;
  Model model_;
};

TEST(ObjectStoreModel, RandomStepsKeepTheStoreSoundAndEqualToTheModel) {
  for (uint32_t seed : {1u, 2u}) {
    ModelRun run(seed);
    for (int i = 0; i < kSteps; ++i) {
      // An ASSERT inside step() returns only from step(); the wrapper makes it end the test.
      ASSERT_NO_FATAL_FAILURE(run.step()) << "seed " << seed << " step " << i;
      ASSERT_NO_FATAL_FAILURE(run.check_against_model())
          << "seed " << seed << " after step " << i;
    }
    // Written out before the storage is replaced, so that the check after reopening reads what
    // reached the file.
    run.storage().files().flush_all();
    run.open();
    ASSERT_NO_FATAL_FAILURE(run.check_against_model()) << "after reopening";
    // Freeing everything leaves the empty store.
    while (!run.model().empty()) {
      run.store().free(run.model().begin()->first);
      run.model().erase(run.model().begin());
    }
    EXPECT_EQ(run.store().file().count, ObjectStore::kFirstBlock);
    ASSERT_NO_FATAL_FAILURE(run.check_against_model());
  }
}

}  // namespace
}  // namespace zq
