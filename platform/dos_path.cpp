#include "platform/dos_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <vector>

#include "platform/system_call.h"

namespace peltaro {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Folds ASCII only, so bytes of accented or multibyte names must match exactly.
char foldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (foldCase(a[i]) != foldCase(b[i])) {
      return false;
    }
  }
  return true;
}

// Runs of separators and "." vanish, while ".." is kept: "a\\.\b/" gives "a", "b". The views point
// into `path`, which must outlive them.
std::vector<std::string_view> splitComponents(std::string_view path) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !isSeparator(path[end])) {
      ++end;
    }
    std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") {
      components.push_back(component);
    }
    start = end + 1;
  }
  return components;
}

std::string joinPath(const std::string& directory, std::string_view name) {
  if (directory.empty()) {
    return std::string(name);
  }
  if (directory.back() == '/') {
    return directory + std::string(name);
  }
  return directory + "/" + std::string(name);
}

// The entry of `directory` that `component` names, or nothing. lstat rather
// than stat so that a dangling link still counts as the entry it is. A name
// holding a zero byte cannot reach the system intact, so it names nothing.
std::optional<std::string> matchEntry(const std::string& directory, std::string_view component) {
  if (component.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  struct stat status;
  const std::string entryPath = joinPath(directory, component);
  if (retryOnInterrupt([&] { return ::lstat(entryPath.c_str(), &status); }) == 0) {
    return std::string(component);
  }
  const char* listed = directory.empty() ? "." : directory.c_str();
  const int descriptor =
      retryOnInterrupt([&] { return ::open(listed, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (descriptor == -1) {
    return std::nullopt;
  }
  // Several names may differ only in case; taking the least keeps the result
  // independent of the order the directory lists them in. The entries are
  // read straight into a buffer on the stack: a directory stream would take
  // 32 KiB from the heap for this one look.
  std::optional<std::string> best;
  alignas(dirent64) char entries[4096];
  for (;;) {
    const ssize_t got =
        retryOnInterrupt([&] { return ::getdents64(descriptor, entries, sizeof entries); });
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      const std::string_view name(entry->d_name);
      if (equalIgnoringCase(name, component) && (!best || name < *best)) {
        best = std::string(name);
      }
      at += entry->d_reclen;
    }
  }
  closeDescriptor(descriptor);
  return best;
}

}  // namespace

// Splits at '/' only: "a/b" gives "a", "/a" gives "/", and a bare name gives ".".
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string resolveDosPath(std::string_view configured) {
  std::string_view rest = configured;
  bool absolute = false;
  if (rest.size() >= 2 && isAsciiLetter(rest[0]) && rest[1] == ':') {
    // The drive letter is dropped and the path starts at the root, even without a separator: "C:x"
    // becomes "/x".
    absolute = true;
    rest.remove_prefix(2);
  } else if (!rest.empty() && isSeparator(rest[0])) {
    absolute = true;
  }

  std::string resolved = absolute ? "/" : "";
  bool matching = true;
  for (std::string_view component : splitComponents(rest)) {
    if (matching) {
      if (std::optional<std::string> entry = matchEntry(resolved, component)) {
        resolved = joinPath(resolved, *entry);
        continue;
      }
      // Once a component has no match, the rest are appended as written, so a file yet to be
      // created still gets a path.
      matching = false;
    }
    resolved = joinPath(resolved, component);
  }
  return resolved.empty() ? "." : resolved;
}

}  // namespace peltaro
