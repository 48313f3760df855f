#include "settings/settings_file.h"

#include <fcntl.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/regular_file.h"
#include "platform/system_call.h"
#include "settings/settings_failure.h"
#include "settings/settings_items.h"

namespace peltaro {

namespace {

int openForReading(const std::string& path) {
  // Only a regular file: a FIFO would wait for a writer for ever and a
  // device could be read without end.
  int descriptor = openRegularFile(path.c_str(), O_RDONLY);
  if (descriptor < 0) {
    int error = errno;
    failSettingsFile(failureKindOf(FileStep::Open, error), "open",
                     openCause(kSettingsFileName, "opened", error));
  }
  // A save writing the file in place holds it locked until the new settings
  // are whole, or the old ones back.
  if (const int error = lockFile(descriptor, FileLock::Shared); error != 0) {
    closeDescriptor(descriptor);
    failSettingsFile(FailureKind::ReadWriteError, "flock", settingsCause("read", error));
  }
  return descriptor;
}

}  // namespace

GuestSettings loadSettings() {
  FileDescriptor file(openForReading(resolveDosPath(kSettingsFileName)));
  TextReader reader(file.get(), std::string(kSettingsFileName));
  GuestSettings settings = readSettings(reader);
  // Closing is part of reading: an error there may be one of the reads'.
  if (const int error = file.close(); error != 0) {
    failSettingsFile(FailureKind::ReadWriteError, "close", settingsCause("closed", error));
  }
  return settings;
}

}  // namespace peltaro
