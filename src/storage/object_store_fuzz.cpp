// Fuzz target: object_read, object_free and object_allocate on a damaged
// store. The input first damages bytes of a sound store (chain heads,
// block headers, the control record, anything), then drives a few store
// operations on it. Every outcome but a numbered error or a refusal is a
// fault: the sanitizers catch memory errors, the step limits catch loops.
//
// Input: byte 0 = number of damaged bytes d (mod 24); then d triples
// (offset low, offset high, new value); then operations of 3 bytes each
// (kind, argument low, argument high).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/control.h"
#include "platform/memory_env.h"
#include "storage/object_store_check.h"
#include "storage/storage.h"

namespace {

constexpr const char* kPath = "/fuzz.txx";

zq::OpenOptions read_write() {
  return {zq::Access::kReadWrite, zq::Sharing::kDenyNone,
          zq::Disposition::kOpenOrCreate, false};
}

// A store with used blocks of many sizes and free blocks on several
// chains, chain 21 included.
std::vector<uint8_t> build_sound_store() {
  zq::MemoryEnv env;
  zq::QuietNotices notices(env);
  zq::Storage storage(env, notices);
  storage.files().register_file(zq::kTextFileNumber, kPath, 32);
  if (!storage.files().open(zq::kTextFileNumber)) return {};
  zq::ObjectStore& store = storage.text_store();
  std::vector<uint32_t> objects;
  const uint32_t sizes[] = {10, 60, 700, 28, 900, 5, 1200, 100, 33, 2000, 64, 7};
  for (uint32_t size : sizes) {
    std::vector<uint8_t> data(size, static_cast<uint8_t>(size));
    objects.push_back(store.store(data));
  }
  for (size_t i = 0; i + 1 < objects.size(); i += 2) store.free(objects[i]);
  storage.files().flush_all();
  return env.contents(kPath);
}

void run(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> sound = build_sound_store();
  if (sound.empty() || size == 0) return;

  std::vector<uint8_t> image = sound;
  size_t at = 0;
  const int damaged = data[at++] % 24;
  for (int i = 0; i < damaged && at + 3 <= size; ++i, at += 3) {
    const size_t offset = (data[at] | (data[at + 1] << 8)) % image.size();
    image[offset] = data[at + 2];
  }

  zq::MemoryEnv env;
  env.set_free_disk_space(1 << 20);
  {
    auto f = env.open_file(kPath, read_write());
    if (!f || !(*f)->write(image)) return;
  }
  zq::QuietNotices notices(env);
  zq::Storage storage(env, notices, {.cache_buffers = 16});
  storage.files().register_file(zq::kTextFileNumber, kPath, 32);
  zq::ObjectStore& store = storage.text_store();
  try {
    if (!storage.files().open(zq::kTextFileNumber)) return;
    const uint32_t count = store.file().count;
    for (int op = 0; op < 24 && at + 3 <= size; ++op, at += 3) {
      const uint32_t argument = data[at + 1] | (data[at + 2] << 8);
      try {
        switch (data[at] % 4) {
          case 0:
            if (argument % (count + 8) != 0) store.read(argument % (count + 8));
            break;
          case 1:
            store.free(argument % (count + 8));
            break;
          case 2:
            store.allocate(1 + argument % 3000);
            break;
          default: {
            std::vector<uint8_t> bytes(1 + argument % 900, 0x5A);
            store.replace(bytes, argument % (count + 8));
            break;
          }
        }
      } catch (const zq::ErrorAbort&) {
        // A refusal by number: the store stays usable for the next step.
      }
    }
    (void)zq::check_object_store(store);
    storage.files().flush_all();
  } catch (const zq::ErrorAbort&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  run(data, size);
  return 0;
}
