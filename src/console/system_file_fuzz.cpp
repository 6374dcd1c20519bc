// A damaged system file is refused or read without a crash: the input
// patches bytes of a valid file (three bytes a patch: offset high, offset
// low, value; a first byte above 200 also cuts the file short).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/system_file.h"
#include "platform/control.h"
#include "platform/memory_env.h"
#include "storage/storage.h"
#include "console/system_file_writer.h"

namespace {

const std::vector<uint8_t>& valid_file() {
  static const std::vector<uint8_t> bytes = [] {
    zq::MemoryEnv env;
    zq::SystemFileContents c = zq::default_system_file_contents();
    zq::parse_system_file_source(
        "@text 1\none\n@text 33\n{b}two{/b}\n@screen 126\n;Error\nline\n@keywords\nA\nB\n", "f", c);
    (void)zq::write_system_file(env, "ZQ.SYS", c);
    return env.contents("ZQ.SYS");
  }();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes = valid_file();
  if (size > 0 && data[0] > 200) bytes.resize(bytes.size() * (data[0] - 200) / 56);
  for (size_t i = 1; i + 2 < size; i += 3) {
    const size_t at = (static_cast<size_t>(data[i]) << 8 | data[i + 1]) % (bytes.size() + 1);
    if (at < bytes.size()) bytes[at] = data[i + 2];
  }
  zq::MemoryEnv env;
  {
    auto f = env.open_file("ZQ.SYS", {zq::Access::kReadWrite, zq::Sharing::kDenyNone,
                                      zq::Disposition::kCreateAlways, false});
    if (!f || !(*f)->write_at(0, bytes)) return 0;
  }
  zq::QuietNotices notices(env);
  zq::Storage storage(env, notices);
  storage.files().register_file(zq::kSystemFileNumber, "ZQ.SYS", 32);
  if (!storage.files().open(zq::kSystemFileNumber, zq::kModeReadDenyWrite,
                            zq::FileTable::Fallback::kNone)) {
    return 0;
  }
  zq::SystemFile file(storage.system_store());
  try {
    if (!file.load_directory()) return 0;
    for (int t = 1; t <= 320; ++t) (void)file.short_text(t);
    for (int n = 11; n < 300; ++n) (void)file.screen(n);
    (void)file.national_tables({});
    (void)file.printer_table();
  } catch (const zq::ErrorAbort&) {
    // A read past the file's end is a numbered error, which is fine.
  }
  return 0;
}
