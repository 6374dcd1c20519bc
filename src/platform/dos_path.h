// DOS file names on a POSIX file system.
//
// Names read from database files or typed by users may carry a DOS form
// ("C:\DATA\CUST.DAT"): the drive letter is dropped and "\" becomes "/".
// Databases copied from old disks are often in upper case, so an existing
// file is found by a case-insensitive match within its directory; a new
// file is created with the name as given.

#ifndef ZQ_PLATFORM_DOS_PATH_H_
#define ZQ_PLATFORM_DOS_PATH_H_

#include <optional>
#include <string>
#include <string_view>

namespace zq {

class Env;

// Drops a drive letter and turns "\" into "/".
std::string dos_to_host_path(std::string_view name);

// The host path of an existing file or directory matching `path` with
// case-insensitive components, or `path` unchanged when nothing matches.
std::string resolve_existing_path(Env& env, const std::string& path);

// dos_to_host_path followed by resolve_existing_path.
std::string host_path_for(Env& env, std::string_view dos_name);

// The path of a file that a database names (a panel's data file), inside
// `directory`, the database's own: the DOS form is mapped as by
// dos_to_host_path, "." steps and steps undone by ".." drop out. Nothing
// when the name is empty, absolute, or leaves the directory through "..":
// a database from someone else must not make the program write elsewhere.
// The result is `directory` joined with the cleaned name, so tools that
// create files and the program that opens them agree on every name.
std::optional<std::string> path_inside(std::string_view directory,
                                       std::string_view stored_name);

// Directory part (up to and including the last "/"; empty when none) and
// name part of a host path.
std::string_view directory_part(std::string_view path);
std::string_view name_part(std::string_view path);

// `dir` joined with `name`, adding "/" when needed ("" means the current
// directory).
std::string join_path(std::string_view dir, std::string_view name);

// Case-insensitive DOS wildcard match: "*" any run, "?" one character;
// "*.*" matches every name.
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace zq

#endif  // ZQ_PLATFORM_DOS_PATH_H_
