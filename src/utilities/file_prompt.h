// The file name a utilities command asks for: short text 97 in the
// message window and the line editor, pre-filled when there is a name to
// offer. A name typed by the user goes through the DOS name rules; one
// that the database may not write (outside its directory, or one of its
// own files) is refused with a notice.

#ifndef ZQ_UTILITIES_FILE_PROMPT_H_
#define ZQ_UTILITIES_FILE_PROMPT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/dialogs.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/screen.h"
#include "console/windows.h"
#include "platform/env.h"
#include "records/panel_store.h"
#include "storage/storage.h"

namespace zq {

struct ChosenFile {
  std::string name;  // as typed
  std::string path;  // the host path
};

class FilePrompt {
 public:
  static constexpr int kFileNameText = 97;
  // A name outside the database's directory or of one of its own files.
  static constexpr int kRefusedNameText = 152;

  struct Parts {
    Env& env;
    Storage& storage;
    PanelStore& panels;
    Screen& screen;
    Windows& windows;
    Keyboard& keyboard;
    Messages& messages;
    Dialogs& dialogs;
  };

  explicit FilePrompt(const Parts& parts) : p_(parts) {}

  // A file the database may write: inside its directory and none of its
  // own files. Nothing when the input was left unchanged or empty, or the
  // name was refused (after the notice).
  std::optional<ChosenFile> ask_for_writing(std::string_view offered = {});
  // A file to read: any path the user can name.
  std::optional<ChosenFile> ask_for_reading();

  // The whole of the chosen file; nothing, after a beep and short text
  // `cant_open_text` with its name, when it cannot be opened or read.
  std::optional<std::vector<uint8_t>> read_chosen(const ChosenFile& file,
                                                  int cant_open_text);

  // Short text `text` and `name` in the message window, until a key.
  void tell_with_name(int text, std::string_view name);

  // The host path of `name` inside the database's directory, when it is
  // there and is none of the database's own files.
  std::optional<std::string> writable_path(std::string_view name);
  // True when `path` is the structure, text or index file or a panel's
  // data file.
  bool is_database_file(const std::string& path);

 private:
  std::optional<std::string> ask(std::string_view offered);

  Parts p_;
};

}  // namespace zq

#endif  // ZQ_UTILITIES_FILE_PROMPT_H_
