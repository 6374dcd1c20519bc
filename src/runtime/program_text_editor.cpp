/*
 * Fills an edit request for one text of the structure file, runs the editor on it and turns the
 * saved object into a plain byte stream.
 */
#include "runtime/program_text_editor.h"

namespace zq {

std::optional<std::vector<uint8_t>> ProgramTextEditor::edit(uint32_t text,
                                                            const Window& window,
                                                            bool designer_mode) {
  ObjectStore& structure = storage_.structure_store();
  EditRequest r;
  r.text = text;
  r.source = &structure;
  r.target = &structure;
  r.row = window.row;
  r.column = window.column;
  r.width = window.width;
  r.height = window.height;
  r.modes.designer_mode = designer_mode;
  r.normal_attribute = screen_.attributes().normal;
  r.standard_attribute = screen_.attributes().input;
  const EditResult e = editor_.edit(r);
  if (!e.saved()) return std::nullopt;
  std::vector<uint8_t> stream;
  // No new object means an emptied text and gives an empty stream. Otherwise the bytes are copied
  // out before the object is freed.
  if (e.new_text != 0) {
    const ObjectBuffer& saved = structure.read(e.new_text);
    stream.assign(saved.data().begin(), saved.data().end());
    structure.free(e.new_text);
  }
  return stream;
}

}  // namespace zq
