/*
 * Turns DOS file names into host paths and matches them without regard to case. host_path_for
 * first rewrites the name as text and then looks on the file system for an existing spelling.
 * path_inside shares the rewriting step but works on text alone, and refuses names that would
 * leave the given directory. The remaining functions split, join and match names.
 */
#include "platform/dos_path.h"

#include <cctype>
#include <vector>

#include "platform/env.h"

namespace zq {
namespace {

char fold(char c) {
  // tolower is undefined for negative values, which a plain char above 0x7F can have.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool equal_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// A mismatch after a star returns to it and lets it take one more character. With "*AB" and "AAB",
// the star first takes nothing, B fails against the second A, then the star takes one A and the
// rest matches.
bool glob(std::string_view p, std::string_view n) {
  // Iterative matcher with one backtracking point for "*".
  size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || fold(p[pi]) == fold(n[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // The name is used up, so the pattern matches only if nothing but stars was left.
  return pi == p.size();
}

}  // namespace

std::string dos_to_host_path(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':' &&
      std::isalpha(static_cast<unsigned char>(name[0]))) {
    // Only the two characters go: "C:\DATA" stays absolute as "/DATA", while "C:DATA" becomes
    // relative.
    name.remove_prefix(2);
  }
  std::string out(name);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// An exact hit returns at once. Otherwise the path is rebuilt component by component, and a
// directory is listed only where the spelling given does not exist.
std::string resolve_existing_path(Env& env, const std::string& path) {
  if (path.empty() || env.file_exists(path) || env.directory_exists(path)) {
    return path;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    parts.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  // A leading slash yields an empty first part, which the loop skips, so the root has to be put in
  // here.
  std::string resolved = path[0] == '/' ? "/" : "";
  bool matching = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part.empty()) continue;
    std::string candidate = resolved + part;
    if (matching && part != "." && part != ".." &&
        !env.file_exists(candidate) && !env.directory_exists(candidate)) {
      // Stays false when no entry matches, which ends the lookups; the remaining components are
      // then appended as given.
      matching = false;
      auto listing = env.list_directory(resolved.empty() ? "." : resolved);
      if (listing) {
        for (const DirEntry& e : listing.value()) {
          if (equal_folded(e.name, part)) {
            candidate = resolved + e.name;
            matching = true;
            break;
          }
        }
      }
    }
    // Components already found keep their real spelling: if only "data" exists, "DATA/NEW.DAT"
    // becomes "data/NEW.DAT".
    resolved = candidate;
    if (i + 1 < parts.size()) resolved += '/';
  }
  return resolved;
}

std::string host_path_for(Env& env, std::string_view dos_name) {
  return resolve_existing_path(env, dos_to_host_path(dos_name));
}

std::optional<std::string> path_inside(std::string_view directory,
                                       std::string_view stored_name) {
  const std::string name = dos_to_host_path(stored_name);
  if (name.empty() || name[0] == '/') return std::nullopt;
  // The steps are views into name, which must stay alive and unchanged until they are joined.
  std::vector<std::string_view> steps;
  std::string_view rest = name;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view step = rest.substr(0, slash);
    rest =
        slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      // Tested at each step, not at the end, so "../DATA" is refused although a step follows.
      if (steps.empty()) return std::nullopt;  // above the directory
      steps.pop_back();
      continue;
    }
    steps.push_back(step);
  }
  if (steps.empty()) return std::nullopt;  // names the directory itself
  std::string inside;
  for (const std::string_view step : steps) {
    if (!inside.empty()) inside += '/';
    inside += step;
  }
  return join_path(directory, inside);
}

std::string_view directory_part(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{}
                                         : path.substr(0, slash + 1);
}

std::string_view name_part(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string join_path(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
  // glob would demand a dot here and miss a name such as "README".
  if (pattern == "*.*") return true;
  return glob(pattern, name);
}

}  // namespace zq
