// Fuzz target: the demo database with damaged bytes in one of its files
// (the structure file most often), opened as the tools and the panels open
// it: every panel's definition through the panel store, every field's
// descriptor, properties, picture and link, the records through their
// pictures, then zqtool describe, dump and check. A numbered error is a
// sound outcome; the sanitizers catch the rest.
//
// Input: byte 0 picks the file (the structure file unless it names one of
// the others), the rest damages it as fuzz_demo.h's damage() says.

#include <cstddef>
#include <cstdint>

#include "records/field_value.h"
#include "records/panel_store.h"
#include "records/record_file.h"
#include "platform/control.h"
#include "storage/storage.h"
#include "tools/database_files.h"
#include "tools/fuzz_demo.h"

namespace {

using namespace zq;

void walk_panels(MemoryEnv& env) {
  QuietNotices notices(env);
  Storage storage(env, notices);
  std::vector<std::string> missing;
  if (!open_database_for_reading(storage, fuzzing::kDemoStructure, missing)) return;
  PanelStore panels(storage);
  const NationalSettings national;
  for (int n = 1; n <= fuzzing::kDemoPanels + 1; ++n) {
    try {
      const std::optional<PanelDefinition> panel = panels.definition(n);
      if (!panel) continue;
      (void)panels.title(n);
      (void)panel->problems();
      for (const PanelIndex& index : panel->indexes()) (void)index.encode();
      RecordFile file(storage, *panel, panels.data_file_path(*panel), kModeSharedRead);
      std::vector<uint8_t> record = empty_record(*panel);
      if (file.is_open() && file.count() > 0) record = file.read(1);
      for (const FieldEntry& e : panel->fields()) {
        (void)panel->properties(e);
        (void)panel->link(e);
        (void)field_rectangle(*panel, e, national);
        if (e.is_stored() && field_picture(*panel, e, national).kind != PictureKind::kMultiLineText) {
          (void)field_display_text(*panel, e, record, national);
        }
      }
    } catch (const ErrorAbort&) {
      // A damaged definition or record is refused: the sound outcome.
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzing::Files& sound = fuzzing::demo_files();
  if (sound.empty() || size == 0) return 0;
  fuzzing::Files files = sound;
  auto target = files.find(fuzzing::kDemoStructure);
  if (data[0] < files.size()) target = std::next(files.begin(), data[0]);
  fuzzing::damage(target->second, data + 1, size - 1);

  MemoryEnv env;
  fuzzing::write_files(env, files);
  walk_panels(env);
  fuzzing::run_tool(env, {"describe", fuzzing::kDemoStructure});
  for (int n = 1; n <= fuzzing::kDemoPanels; ++n) {
    fuzzing::run_tool(env, {"dump", fuzzing::kDemoStructure, std::to_string(n)});
  }
  fuzzing::run_tool(env, {"check", fuzzing::kDemoStructure});
  return 0;
}
