// zqtool dump DB.STR PANEL: the records of a panel, one a line, each
// stored field through its picture, separated by tabs; a long text on one
// line with its line breaks as \n (long_text_escape.h).

#include <charconv>

#include "records/field_value.h"
#include "records/panel_store.h"
#include "records/record_file.h"
#include "platform/cp437.h"
#include "storage/storage.h"
#include "tools/database_files.h"
#include "tools/long_text_escape.h"
#include "tools/tool_commands.h"

namespace zq {

// Prints a panel as a tab-separated table: a heading with the stored fields' numbers, then a line
// for each record, led by its record number. The database is opened for reading, the panel
// definition is looked up in it, and the definition leads to the data file. Each of these steps
// must succeed before the heading is written, so a failure there leaves standard output empty.
int zqtool_dump(ToolContext& context, std::span<const std::string> args) {
  int panel_number = 0;
  if (args.size() != 2 ||
      std::from_chars(args[1].data(), args[1].data() + args[1].size(), panel_number).ec != std::errc()) {
    context.err << "usage: zqtool dump DB.STR PANEL\n";
    return 2;
  }
  QuietNotices notices(context.env);
  Storage storage(context.env, notices);
  std::vector<std::string> missing;
  if (!open_database_for_reading(storage, args[0], missing)) {
    context.err << "zqtool: cannot open " << args[0] << "\n";
    return 1;
  }
  PanelStore panels(storage);
  std::optional<PanelDefinition> panel = panels.definition(panel_number);
  if (!panel) {
    context.err << "zqtool: " << args[0] << " has no panel " << panel_number << "\n";
    return 1;
  }
  const std::optional<std::string> data_path = panels.data_file_path_inside(*panel);
  if (!data_path) {
    context.err << "zqtool: the data file " << panels.data_file_name(*panel)
                << " lies outside the database's directory\n";
    return 1;
  }
  RecordFile data(storage, *panel, *data_path, kModeSharedRead);
  if (!data.is_open()) {
    context.err << "zqtool: cannot open the data file " << *data_path << "\n";
    return 1;
  }
  // Default settings, not the database's own, shape the numbers shown here.
  NationalSettings national;
  // Stored text is in code page 437, so it is converted on its way out.
  auto utf8 = [](const std::string& s) {
    return cp437_to_utf8({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
  };
  context.out << "record";
  // The heading and the record lines skip the same fields in the same order, which keeps the
  // columns aligned. The cast makes the number print as digits even if its type is
  // character-sized.
  panel->for_each_field([&](const FieldEntry& e) {
    if (e.is_stored()) context.out << "\t" << static_cast<int>(e.number);
  });
  context.out << "\n";
  for (uint32_t n = 1; n <= data.count(); ++n) {
    const std::vector<uint8_t> record = data.read(n);
    context.out << n;
    panel->for_each_field([&](const FieldEntry& e) {
      if (!e.is_stored()) return;
      context.out << "\t";
      if (e.is_long_text()) {
        // A long text field holds a pointer instead of the text. Zero means no text and leaves the
        // column empty; a text located in another file than the open text file is shown as @ and
        // its pointer.
        const uint32_t pointer = static_cast<uint32_t>(field_integer(e, record));
        const Storage::TextLocation at = storage.locate_text(pointer);
        if (pointer == 0) {
          // no text
        } else if (at.store.file_number() != kTextFileNumber ||
                   !storage.files().is_open(kTextFileNumber)) {
          context.out << "@" << pointer;  // a text this tool cannot read
        } else {
          context.out << utf8(escaped_from_stream(at.store.read(at.pointer).data()));
        }
      } else {
        std::string text = field_display_text(*panel, e, record, national);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        context.out << utf8(text);
      }
    });
    context.out << "\n";
  }
  return 0;
}

}  // namespace zq
