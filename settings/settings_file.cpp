#include "settings/settings_file.h"

#include <fcntl.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/regular_file.h"
#include "platform/system_call.h"
#include "settings/settings_failure.h"
#include "settings/settings_items.h"

namespace peltaro {

std::optional<Failure> loadSettings(GuestSettings& settings) {
  // Only a regular file: a FIFO would wait for a writer for ever and a
  // device could be read without end.
  FileDescriptor file(openRegularFile(resolveDosPath(kSettingsFileName).c_str(), O_RDONLY));
  if (file.get() < 0) {
    const int error = errno;
    return Failure(failureKindOf(FileStep::Open, error), "open", std::string(kSettingsFileName),
                   openCause(kSettingsFileName, "opened", error));
  }
  // A save writing the file in place holds it locked until the new settings
  // are whole, or the old ones back.
  if (const int error = lockFile(file.get(), FileLock::Shared); error != 0) {
    failSettingsFile(FailureKind::ReadWriteError, "flock", settingsCause("read", error));
  }
  TextReader reader(file.get(), std::string(kSettingsFileName));
  GuestSettings read = readSettings(reader);
  // Closing is part of reading: an error there may be one of the reads'.
  if (const int error = file.close(); error != 0) {
    failSettingsFile(FailureKind::ReadWriteError, "close", settingsCause("closed", error));
  }
  settings = std::move(read);
  return std::nullopt;
}

}  // namespace peltaro
