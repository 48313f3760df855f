#pragma once

#include <string>
#include <string_view>

namespace peltaro {

/// Maps a configured DOS-style path onto this file system. `\` and `/` both
/// separate; a leading drive `X:` means the root; a leading separator is
/// absolute, anything else is relative to the current directory. Empty and
/// `.` components are dropped, `..` is kept. Each component names the entry
/// spelt exactly so if there is one, else the first (in byte order) whose name
/// differs only in ASCII letter case; the first component that names nothing
/// is kept as written, as is everything after it. Other bytes pass through.
std::string resolveDosPath(std::string_view configured);

/// The directory that holds the file system path `path`: "." for a bare
/// name, "/" for a name right under the root.
std::string directoryOf(const std::string& path);

}  // namespace peltaro
