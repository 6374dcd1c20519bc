/*
 * Asks for a file name in the message window and turns the answer into a path a command may use.
 * ask_for_writing passes the typed name through writable_path, which confines it to the structure
 * file's directory and then turns away the database's own files by way of is_database_file;
 * ask_for_reading only maps the name to a host path. read_chosen takes such a chosen file and
 * returns its bytes, or shows a notice with the name as typed.
 */
#include "utilities/file_prompt.h"

#include <algorithm>
#include <cctype>

#include "exchange/whole_file.h"
#include "platform/dos_path.h"

namespace zq {

namespace {

// Ignores letter case, so FILE.DAT and file.dat count as one file. tolower needs the unsigned char
// cast, since a negative char is undefined input for it.
bool same_path(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::optional<std::string> FilePrompt::ask(std::string_view offered) {
  p_.messages.message_text(kFileNameText);
  std::optional<std::string> typed = p_.dialogs.edit_line_with(
      offered.empty() ? std::nullopt : std::optional<std::string_view>(offered));
  if (!typed || typed->empty()) return std::nullopt;
  return typed;
}

std::optional<std::vector<uint8_t>> FilePrompt::read_chosen(const ChosenFile& file,
                                                            int cant_open_text) {
  std::optional<std::vector<uint8_t>> bytes;
  OpenOptions o;
  o.access = Access::kRead;
  if (auto opened = p_.env.open_file(file.path, o))
    bytes = read_whole_file(*opened.value());
  // One test covers both a failed open and a failed read.
  if (!bytes) {
    p_.keyboard.error_signal();
    tell_with_name(cant_open_text, file.name);
  }
  return bytes;
}

void FilePrompt::tell_with_name(int text, std::string_view name) {
  p_.messages.message_text(text);
  p_.screen.put_text(name);
  p_.keyboard.wait_any_key();
  p_.windows.message_window_close();
}

bool FilePrompt::is_database_file(const std::string& path) {
  // The structure, text and index names are compared as registered; a panel's data file path is
  // resolved first, like `path` itself.
  const std::string resolved = resolve_existing_path(p_.env, path);
  FileTable& files = p_.storage.files();
  for (const int number : {kStructureFileNumber, kTextFileNumber, kIndexFileNumber}) {
    if (files.is_registered(number) && same_path(files.at(number).name, resolved))
      return true;
  }
  for (const int n : p_.panels.numbers()) {
    const std::optional<PanelDefinition> panel = p_.panels.definition(n);
    if (!panel) continue;
    const std::optional<std::string> data = p_.panels.data_file_path_inside(*panel);
    if (data && same_path(resolve_existing_path(p_.env, *data), resolved)) return true;
  }
  return false;
}

std::optional<std::string> FilePrompt::writable_path(std::string_view name) {
  FileTable& files = p_.storage.files();
  // The allowed directory is taken from the structure file's name, so with no structure file
  // registered every name is refused.
  if (!files.is_registered(kStructureFileNumber)) return std::nullopt;
  const std::string directory(directory_part(files.at(kStructureFileNumber).name));
  const std::optional<std::string> inside = path_inside(directory, name);
  if (!inside) return std::nullopt;
  const std::string path = resolve_existing_path(p_.env, *inside);
  if (is_database_file(path)) return std::nullopt;
  return path;
}

std::optional<ChosenFile> FilePrompt::ask_for_writing(std::string_view offered) {
  const std::optional<std::string> name = ask(offered);
  if (!name) return std::nullopt;
  const std::optional<std::string> path = writable_path(*name);
  if (!path) {
    p_.keyboard.error_signal();
    p_.messages.message_and_wait(kRefusedNameText);
    return std::nullopt;
  }
  return ChosenFile{*name, *path};
}

std::optional<ChosenFile> FilePrompt::ask_for_reading() {
  const std::optional<std::string> name = ask({});
  if (!name) return std::nullopt;
  return ChosenFile{*name, host_path_for(p_.env, *name)};
}

}  // namespace zq
