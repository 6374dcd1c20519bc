// Fuzz target: a stored long text, damaged or not, opened in the editor
// and driven by keys. The input's first byte n gives the length of the
// stored stream, taken as it stands from the next n bytes (0: a new
// text); the rest are keys, one byte each: below 32 a command of the list
// below, otherwise a character. A damaged stream must end in the numbered
// error with the buffer closed; a sound one must survive the keys and pack
// back into a text that loads again.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "editor/editor_test_util.h"
#include "platform/control.h"

namespace {

const std::vector<zq::EditorKey>& command_keys() {
  static const std::vector<zq::EditorKey> keys = zq::editor_keys(
      "<Bs><Del><Enter><Left><Right><Up><Down><Home><End><CEnd><WL><WR><CBs>"
      "<PgUp><PgDn><Ins><F6><F8><AltF4><CEnter><C31>");
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t stream_bytes = std::min<size_t>(data[0], size - 1);
  std::vector<uint8_t> stream(data + 1, data + 1 + stream_bytes);
  zq::EditorRig rig(8);
  const uint32_t text = stream.empty() ? 0 : rig.store(stream);
  zq::EditRequest r = rig.request(text, 1 + (size % 13), 1 + (size % 5));
  r.no_wrap = (size % 3) == 0;
  r.modes.window_growth = static_cast<int>(size % 4) % 3;
  try {
    rig.editor().begin(r);
  } catch (const zq::ErrorAbort& e) {
    if (e.number() != zq::TextBuffer::kInternalEndTooSoon) __builtin_trap();
    if (rig.buffer().is_open()) __builtin_trap();
    return 0;
  }
  for (size_t i = 1 + stream_bytes; i < size && !rig.editor().done(); ++i) {
    const uint8_t b = data[i];
    const std::vector<zq::EditorKey>& commands = command_keys();
    rig.editor().take_key(b < 32 ? commands[b % commands.size()]
                                 : zq::EditorKey{zq::Key::character(b), 0, b});
  }
  if (!rig.editor().done()) rig.editor().take_key(zq::editor_keys("<F7>")[0]);
  if (!rig.buffer().check_pages().empty()) __builtin_trap();
  const zq::EditResult result = rig.editor().finish();
  if (result.new_text != 0) {
    rig.buffer().open(result.new_text, &rig.texts(), rig.texts());
    if (!rig.buffer().check_pages().empty()) __builtin_trap();
    rig.buffer().close();
  }
  return 0;
}
