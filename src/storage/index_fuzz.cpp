// Fuzz target: the index engine on a damaged index file. The input first
// changes bytes of a sound index (nodes, links, the control record,
// anything), then drives searches, walks, insertions and deletions on it.
// Every outcome but a result or one of the numbered errors of a damaged
// index is a fault: the sanitizers catch memory errors, the step limits
// loops, and an unexpected error number aborts.
//
// Input: byte 0 = number of damaged bytes d (mod 32); then d triples
// (offset low, offset high, new value); then operations of 2 bytes each
// (kind, argument).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/control.h"
#include "platform/memory_env.h"
#include "storage/index_check.h"
#include "storage/index_engine.h"
#include "storage/storage.h"

namespace {

constexpr const char* kIndexPath = "/fuzz.ind";
constexpr const char* kDataPath = "/fuzz.dat";
constexpr int kDataFile = 8;
constexpr int kKeys = 300;

using Key = std::vector<uint8_t>;

struct Host : zq::IndexHost {
  bool rebuild_key(uint32_t record, zq::KeyBuffer& key) override {
    if (record == 0 || record >= keys.size()) return false;
    key.assign(keys[record]);
    return true;
  }
  void root_changed(uint32_t r) override { root = r; }
  std::vector<Key> keys = {Key()};
  uint32_t root = 0;
};

zq::OpenOptions read_write() {
  return {zq::Access::kReadWrite, zq::Sharing::kDenyNone, zq::Disposition::kOpenOrCreate, false};
}

Key key_for(int i) {
  char text[24];
  std::snprintf(text, sizeof text, "K%04d", (i * 7919) % 10000);
  Key k(text, text + 5);
  if (i % 7 == 0) k.insert(k.begin(), 0xFF);
  if (i % 11 == 0) k.resize(120, static_cast<uint8_t>('a' + i % 26));
  if (i % 13 == 0) k.resize(3);  // a prefix of others
  return k;
}

struct Sound {
  std::vector<uint8_t> image;
  Host host;
};

// A sound index of a few hundred keys of mixed lengths, some led by 0xFF,
// some prefixes of others, some long.
Sound build_sound_index() {
  Sound s;
  zq::MemoryEnv env;
  zq::QuietNotices notices(env);
  zq::Storage storage(env, notices, {.cache_buffers = 64});
  storage.files().register_file(zq::kIndexFileNumber, kIndexPath, 0);
  if (!storage.files().open(zq::kIndexFileNumber)) return s;
  zq::IndexEngine engine(storage.cache(), storage.files());
  engine.select(0, &s.host, kDataFile);
  zq::KeyBuffer key;
  for (int i = 0; i < kKeys; ++i) {
    s.host.keys.push_back(key_for(i));
    key.assign(s.host.keys.back());
    (void)engine.index_insert(key, static_cast<uint32_t>(s.host.keys.size() - 1));
  }
  storage.files().flush_all();
  s.image = env.contents(kIndexPath);
  return s;
}

void expect_index_error(const zq::ErrorAbort& e) {
  switch (e.number()) {
    case zq::IndexNode::kErrorInternalEnd:
    case zq::IndexNode::kErrorBadEntry:
    case zq::IndexNode::kErrorSavedPosition:
    case zq::IndexNode::kErrorEqualAppend:
    case 113:  // a write far past the end of the file: disk full
    case 121:  // a block count beyond the file
      return;
    default:
      std::fprintf(stderr, "unexpected error %d\n", e.number());
      std::abort();
  }
}

void run(const uint8_t* data, size_t size) {
  static const Sound sound = build_sound_index();
  if (sound.image.empty() || size == 0) return;

  std::vector<uint8_t> image = sound.image;
  size_t at = 0;
  const int damaged = data[at++] % 32;
  for (int i = 0; i < damaged && at + 3 <= size; ++i, at += 3) {
    image[(data[at] | (data[at + 1] << 8)) % image.size()] = data[at + 2];
  }

  zq::MemoryEnv env;
  env.set_free_disk_space(1 << 20);
  {
    auto f = env.open_file(kIndexPath, read_write());
    if (!f || !(*f)->write(image)) return;
  }
  zq::QuietNotices notices(env);
  zq::Storage storage(env, notices, {.cache_buffers = 16});
  storage.files().register_file(zq::kIndexFileNumber, kIndexPath, 0);
  storage.files().register_file(kDataFile, kDataPath, 16);
  if (!storage.files().open(zq::kIndexFileNumber) || !storage.files().open(kDataFile)) return;
  Host host = sound.host;
  storage.files().at(kDataFile).count = static_cast<uint32_t>(host.keys.size() - 1);
  zq::IndexEngine engine(storage.cache(), storage.files());
  engine.select(sound.host.root, &host, kDataFile);

  zq::KeyBuffer key;
  const auto existing = [&](uint8_t arg) -> const Key& {
    return host.keys[1 + arg % (host.keys.size() - 1)];
  };
  for (int op = 0; op < 48 && at + 2 <= size; ++op, at += 2) {
    const uint8_t arg = data[at + 1];
    try {
      switch (data[at] % 10) {
        case 0:
          key.assign(existing(arg));
          engine.index_search(key, arg & 1);
          break;
        case 1:
          key.assign(Key{arg});
          engine.index_seek(key);
          break;
        case 2:
          if (arg & 0x40) {
            // In runs, as a scan walks.
            uint32_t run[7];
            for (int i = 0; i < arg % 8 && engine.index_next_records(run) > 0; ++i) {
            }
          } else {
            for (int i = 0; i < arg % 40 && engine.index_next().found; ++i) {
            }
          }
          break;
        case 3:
          for (int i = 0; i < arg % 40 && engine.index_prev().found; ++i) {}
          break;
        case 4:
          (arg & 1 ? engine.index_last() : engine.index_first());
          break;
        case 5: {
          Key k = existing(arg);
          if (arg & 1) k.push_back(arg);
          host.keys.push_back(k);
          storage.files().at(kDataFile).count = static_cast<uint32_t>(host.keys.size() - 1);
          key.assign(k);
          (void)engine.index_insert(key, static_cast<uint32_t>(host.keys.size() - 1));
          break;
        }
        case 6:
          engine.index_delete();
          break;
        case 7:
          key.assign(existing(arg));
          engine.index_find(key);
          break;
        case 8:
          storage.files().at(kDataFile).count = arg % host.keys.size();
          break;
        default:
          engine.set_show_stale(arg & 1);
          break;
      }
    } catch (const zq::ErrorAbort& e) {
      expect_index_error(e);
    }
  }
  try {
    const uint32_t roots[] = {engine.root()};
    (void)zq::check_index_file(engine.blocks(), roots);
  } catch (const zq::ErrorAbort& e) {
    expect_index_error(e);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  run(data, size);
  return 0;
}
