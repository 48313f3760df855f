#pragma once

// What the two ways of saving the settings file share (settings_save.cpp
// chooses the way, settings_in_place.cpp writes in place). Internal to the
// settings library.

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/failure.h"
#include "platform/system_call.h"
#include "settings/settings_failure.h"

namespace peltaro {

/// The settings file that stands before a save, open for writing.
struct SettingsFile {
  FileDescriptor writer;
  struct stat status;
  std::string path;  ///< after every link
};

/// Writes `bytes` over the contents of `file`, which keeps its name, links,
/// owner, group, mode and attributes. The old contents are read first and
/// put back when a step fails, and a failure is thrown: PartlyWritten when
/// putting back failed too. A termination signal during the write waits
/// until the file is new or put back.
void writeInPlace(const SettingsFile& file, const std::string& bytes);

}  // namespace peltaro
