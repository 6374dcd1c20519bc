// The index against a model: a std::map from full key to record number.
// Random inserts and deletes of keys drawn to provoke shared prefixes,
// keys that are prefixes of others, keys equal on their stored bytes,
// 0xFF-led keys and long keys; after every batch the whole index file is
// checked (every node decodes, end offsets and zero tails, sentinels, the
// level chains both ways, the free list holding exactly the blocks no tree
// uses), both walks give exactly the model's order and every key is found.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "storage/index_test_util.h"

namespace zq {
namespace {

// Sized to run for a few seconds in each build.
#if defined(ZQ_SANITIZED)
constexpr int kSteps = 25000;
#elif defined(NDEBUG)
constexpr int kSteps = 300000;
#else
constexpr int kSteps = 50000;
#endif
constexpr int kStepsPerBatch = 1500;
constexpr int kWave = 4000;

class ModelRun {
 public:
  explicit ModelRun(uint32_t seed) : rng_(seed), world_(16) {}

  // Keys from a small alphabet with occasional 0x00 and 0xFF, often built
  // from a key already present: cut short, extended, or changed late.
  Key draw() {
    const int dice = pick(100);
    if (!model_.empty() && dice < 45) {
      Key k = random_present();
      const int how = pick(4);
      if (how == 0 && k.size() > 1) k.resize(1 + pick(static_cast<int>(k.size()) - 1));
      if (how == 1) append_random(k, 1 + pick(4));
      if (how == 2) k.back() = letter();
      if (how == 3) append_random(k, 1 + pick(30));
      return k;
    }
    Key k;
    if (dice < 52) k.push_back(0xFF);
    const int length = dice < 60 ? 100 + pick(156) : 1 + pick(12);
    if (dice >= 52 && dice < 60) k.assign(80 + pick(20), 'L');  // long shared runs
    append_random(k, length);
    k.resize(std::min<size_t>(k.size(), IndexNode::kMaxKeyBytes));
    return k;
  }

  void step() {
    // The model grows to a few thousand keys and shrinks back to empty in
    // waves, so that nodes split, empty and go away again.
    const int phase = (steps_++ / kWave) % 2;
    const bool grow = model_.empty() || pick(100) < (phase == 0 ? 65 : 30);
    if (grow) {
      insert(draw());
    } else {
      erase_random();
    }
  }

  void insert(const Key& k) {
    const uint32_t r = world_.host.add(k);
    world_.set_record_count(r);
    const InsertOutcome out = world_.insert(k, r);
    if (model_.count(k) != 0) {
      ASSERT_EQ(out, InsertOutcome::kDuplicate) << "key of length " << k.size();
      world_.host.present[r] = false;
      return;
    }
    ASSERT_EQ(out, InsertOutcome::kInserted) << "key of length " << k.size();
    model_[k] = r;
    present_.push_back(k);
  }

  void erase(const Key& k) {
    const IndexResult r = world_.engine->index_find(buffer_of(k));
    ASSERT_TRUE(r.found) << "key of length " << k.size() << " record " << model_[k] << " not found\n"
                         << dump_tree(world_.engine->blocks(), world_.engine->root());
    ASSERT_EQ(r.record, model_[k]);
    world_.engine->index_delete();
    world_.host.present[model_[k]] = false;
    model_.erase(k);
  }

  // A key of the model and its place in present_.
  size_t random_slot() { return static_cast<size_t>(pick(static_cast<int>(present_.size()))); }
  void erase_random() {
    const size_t slot = random_slot();
    const Key k = present_[slot];
    present_[slot] = present_.back();
    present_.pop_back();
    erase(k);
  }

  void check() {
    const IndexCheckReport report = world_.check();
    ASSERT_TRUE(report.ok()) << problems_of(report);
    ASSERT_EQ(report.leaf_entries, model_.size());
    std::vector<uint32_t> expected;
    for (const auto& [k, r] : model_) expected.push_back(r);
    ASSERT_EQ(world_.forward(), expected);
    std::reverse(expected.begin(), expected.end());
    ASSERT_EQ(world_.backward(), expected);
    for (const auto& [k, r] : model_) {
      const IndexResult found = world_.engine->index_find(buffer_of(k));
      ASSERT_TRUE(found.found && found.record == r) << "key of length " << k.size();
    }
  }

  void run(int steps) {
    for (int i = 1; i <= steps; ++i) {
      step();
      if (::testing::Test::HasFatalFailure()) return;
      if (i % kStepsPerBatch == 0) {
        check();
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
    check();
    world_.reopen();
    check();
  }

  size_t size() const { return model_.size(); }

 private:
  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  uint8_t letter() {
    const int d = pick(20);
    if (d == 0) return 0x00;
    if (d == 1) return 0xFF;
    return static_cast<uint8_t>('A' + pick(4));
  }
  void append_random(Key& k, int n) {
    for (int i = 0; i < n && k.size() < IndexNode::kMaxKeyBytes; ++i) k.push_back(letter());
  }
  Key random_present() { return present_[random_slot()]; }

  std::mt19937 rng_;
  IndexWorld world_;
  std::map<Key, uint32_t> model_;
  std::vector<Key> present_;  // the model's keys, for drawing one at random
  int steps_ = 0;
};

TEST(IndexModel, RandomInsertsAndDeletesKeepTheIndexEqualToTheModel) {
  ModelRun run(20240611);
  run.run(kSteps);
}

}  // namespace
}  // namespace zq
