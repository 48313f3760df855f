#include "settings/settings_file.h"

#include <fcntl.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/regular_file.h"
#include "platform/system_call.h"
#include "settings/settings_items.h"

namespace peltaro {

namespace {

[[noreturn]] void fail(FailureKind kind, const char* operation, std::string cause) {
  throw Failure(kind, operation, std::string(kSettingsFileName), std::move(cause));
}

// The settings file open for reading: closed by close(), whose failure is
// the reading's, or when reading ends by a failure of its own.
class ReadDescriptor {
 public:
  explicit ReadDescriptor(int descriptor) : descriptor_(descriptor) {}
  ReadDescriptor(const ReadDescriptor&) = delete;
  ReadDescriptor& operator=(const ReadDescriptor&) = delete;
  ~ReadDescriptor() {
    if (descriptor_ >= 0) closeDescriptor(descriptor_);
  }
  int get() const { return descriptor_; }

  void close() {
    const int error = closeDescriptor(descriptor_);
    descriptor_ = -1;
    if (error != 0)
      fail(FailureKind::ReadWriteError, "close", systemCause(kSettingsFileName, "closed", error));
  }

 private:
  int descriptor_;
};

int openForReading(const std::string& path) {
  // Only a regular file: a FIFO would wait for a writer for ever and a
  // device could be read without end.
  int descriptor = openRegularFile(path.c_str(), O_RDONLY);
  if (descriptor < 0) {
    int error = errno;
    fail(failureKindOf(FileStep::Open, error), "open",
         openCause(kSettingsFileName, "opened", error));
  }
  // A save writing the file in place holds it locked until the new settings
  // are whole, or the old ones back.
  if (const int error = lockFile(descriptor, FileLock::Shared); error != 0) {
    closeDescriptor(descriptor);
    fail(FailureKind::ReadWriteError, "flock", systemCause(kSettingsFileName, "read", error));
  }
  return descriptor;
}

}  // namespace

GuestSettings loadSettings() {
  ReadDescriptor file(openForReading(resolveDosPath(kSettingsFileName)));
  TextReader reader(file.get(), std::string(kSettingsFileName));
  GuestSettings settings = readSettings(reader);
  file.close();
  return settings;
}

}  // namespace peltaro
