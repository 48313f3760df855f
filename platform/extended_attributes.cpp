#include "platform/extended_attributes.h"

#include <sys/types.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/system_call.h"

namespace peltaro {
namespace {

// Whether the file system keeps no extended attributes at all.
bool isUnsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

// Fills `into` with what `call(buffer, size)` gives, asked first for the
// size; a value that grew in between (ERANGE) is asked for again. Returns 0
// or the errno.
template <typename Call>
int readSized(std::string& into, Call call) {
  for (;;) {
    const ssize_t size = retryOnInterrupt([&] { return call(nullptr, 0); });
    if (size < 0) return errno;
    into.resize(static_cast<std::size_t>(size));
    const ssize_t got = retryOnInterrupt([&] { return call(into.data(), into.size()); });
    if (got >= 0) {
      into.resize(static_cast<std::size_t>(got));
      return 0;
    }
    if (errno != ERANGE) return errno;
  }
}

// The names of `descriptor`'s attributes; returns 0 or the errno.
int readNames(int descriptor, std::vector<std::string>& names) {
  std::string list;
  if (const int error = readSized(
          list,
          [&](char* buffer, std::size_t size) { return ::flistxattr(descriptor, buffer, size); });
      error != 0) {
    return isUnsupported(error) ? 0 : error;
  }
  // The names follow one another, each ended by a zero byte.
  for (std::size_t start = 0; start < list.size();) {
    const std::size_t end = std::min(list.find('\0', start), list.size());
    if (end > start) names.emplace_back(list, start, end - start);
    start = end + 1;
  }
  return 0;
}

}  // namespace

int readExtendedAttributes(int descriptor, std::vector<ExtendedAttribute>& attributes) {
  std::vector<std::string> names;
  if (const int error = readNames(descriptor, names); error != 0) return error;
  for (std::string& name : names) {
    std::string value;
    const int error = readSized(value, [&](char* buffer, std::size_t size) {
      return ::fgetxattr(descriptor, name.c_str(), buffer, size);
    });
    // One removed since the names were read is no longer there to keep.
    if (error == ENODATA) continue;
    if (error != 0) return error;
    attributes.push_back({std::move(name), std::move(value)});
  }
  return 0;
}

int setExtendedAttributes(int descriptor, const std::vector<ExtendedAttribute>& attributes) {
  std::vector<std::string> present;
  if (const int error = readNames(descriptor, present); error != 0) return error;
  for (const std::string& name : present) {
    const bool wanted =
        std::any_of(attributes.begin(), attributes.end(),
                    [&](const ExtendedAttribute& kept) { return kept.name == name; });
    if (!wanted &&
        retryOnInterrupt([&] { return ::fremovexattr(descriptor, name.c_str()); }) != 0 &&
        errno != ENODATA) {
      return errno;
    }
  }
  for (const ExtendedAttribute& attribute : attributes) {
    if (retryOnInterrupt([&] {
          return ::fsetxattr(descriptor, attribute.name.c_str(), attribute.value.data(),
                             attribute.value.size(), 0);
        }) != 0) {
      return errno;
    }
  }
  return 0;
}

}  // namespace peltaro
