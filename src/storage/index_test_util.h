// A small world for the index tests: storage over a memory disk with the
// index file open, a data file whose record count bounds live entries, and
// a host that rebuilds keys from an in-memory table of records.

#ifndef ZQ_STORAGE_INDEX_TEST_UTIL_H_
#define ZQ_STORAGE_INDEX_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory_env.h"
#include "storage/index_check.h"
#include "storage/index_engine.h"
#include "storage/recording_notices.h"
#include "storage/storage.h"

namespace zq {

using Key = std::vector<uint8_t>;

inline Key key_of(const std::string& s) { return Key(s.begin(), s.end()); }
inline KeyBuffer buffer_of(const Key& k) {
  KeyBuffer b;
  b.assign(k);
  return b;
}

// Record n's key is keys[n]; the root lives here.
class TableHost : public IndexHost {
 public:
  bool rebuild_key(uint32_t record, KeyBuffer& key) override {
    ++rebuilds;
    if (record >= keys.size() || !present[record]) return false;
    key.assign(keys[record]);
    return true;
  }
  void root_changed(uint32_t r) override { root = r; }

  uint32_t add(const Key& k) {
    keys.push_back(k);
    present.push_back(true);
    return static_cast<uint32_t>(keys.size() - 1);
  }

  std::vector<Key> keys = {Key()};  // record 0 is never used
  std::vector<bool> present = {false};
  uint32_t root = 0;
  int rebuilds = 0;
};

class IndexWorld {
 public:
  static constexpr int kDataFile = 8;

  explicit IndexWorld(int cache_buffers = 64) : cache_buffers_(cache_buffers) { open(); }

  void open() {
    engine.reset();
    storage.reset();
    storage = std::make_unique<Storage>(env, notices,
                                        StorageOptions{.cache_buffers = cache_buffers_});
    storage->files().register_file(kIndexFileNumber, "/t.ind", 0);
    storage->files().register_file(kDataFile, "/t.dat", 16);
    EXPECT_TRUE(storage->files().open(kIndexFileNumber));
    EXPECT_TRUE(storage->files().open(kDataFile));
    engine = std::make_unique<IndexEngine>(storage->cache(), storage->files());
    engine->select(host.root, &host, kDataFile);
  }
  // Flushes and opens everything again, as the next program run would.
  // The data file holds no records really: its count is carried over.
  void reopen() {
    const uint32_t count = storage->files().at(kDataFile).count;
    storage->files().flush_all();
    open();
    set_record_count(count);
  }

  // Records above `count` are stale.
  void set_record_count(uint32_t count) { storage->files().at(kDataFile).count = count; }

  InsertOutcome insert(const Key& k, uint32_t record) {
    return engine->index_insert(buffer_of(k), record);
  }
  uint32_t add(const Key& k) {
    const uint32_t r = host.add(k);
    set_record_count(r);
    EXPECT_EQ(insert(k, r), InsertOutcome::kInserted) << "record " << r;
    return r;
  }

  // Records in index order, first to last.
  std::vector<uint32_t> forward() {
    std::vector<uint32_t> out;
    for (IndexResult r = engine->index_first(); r.found; r = engine->index_next()) {
      out.push_back(r.record);
    }
    return out;
  }
  std::vector<uint32_t> backward() {
    std::vector<uint32_t> out;
    for (IndexResult r = engine->index_last(); r.found; r = engine->index_prev()) {
      out.push_back(r.record);
    }
    return out;
  }

  IndexCheckReport check() {
    const uint32_t roots[] = {engine->root()};
    return check_index_file(engine->blocks(), roots);
  }

  MemoryEnv env;
  RecordingNotices notices;
  std::unique_ptr<Storage> storage;
  std::unique_ptr<IndexEngine> engine;
  TableHost host;

 private:
  int cache_buffers_;
};

// The tree as text, one node a line: block, leaf or internal, links, and
// each entry's stored key (printable bytes as they are, others as hex)
// with its pointer.
inline std::string dump_tree(IndexBlocks& blocks, uint32_t root, int depth = 0) {
  if (!blocks.is_node_block(root)) return "(no block " + std::to_string(root) + ")\n";
  DecodedNode n;
  n.decode(blocks.read(root));
  std::string s(static_cast<size_t>(depth) * 2, ' ');
  s += std::to_string(root) + (n.leaf ? " leaf" : " node") + " <" + std::to_string(n.prev) +
       " >" + std::to_string(n.next) + ":";
  for (int i = 0; i < n.size(); ++i) {
    s += " ";
    for (uint8_t c : n.key(i)) {
      if (c >= 'A' && c <= 'Z') {
        s += static_cast<char>(c);
      } else {
        static const char* hex = "0123456789abcdef";
        s += std::string("\\") + hex[c >> 4] + hex[c & 15];
      }
    }
    s += "=" + std::to_string(n.pointer(i));
  }
  s += "\n";
  if (!n.leaf) {
    for (int i = 0; i < n.size(); ++i) s += dump_tree(blocks, n.pointer(i), depth + 1);
  }
  return s;
}

inline std::string problems_of(const IndexCheckReport& r) {
  std::string s;
  for (const std::string& p : r.problems) s += p + "\n";
  return s;
}

}  // namespace zq

#endif  // ZQ_STORAGE_INDEX_TEST_UTIL_H_
