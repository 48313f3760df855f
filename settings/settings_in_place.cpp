#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "platform/regular_file.h"
#include "platform/system_call.h"
#include "platform/termination.h"
#include "settings/settings_file.h"
#include "settings/settings_write.h"

namespace peltaro {
namespace {

constexpr std::size_t kReadBlock = 4096;

// The file's contents as they stand, read through a descriptor of its own,
// since the one it is written through may not read; opened on that same
// file, whatever took its name meanwhile.
std::string readOldContents(const SettingsFile& file) {
  const FileDescriptor reader(
      reopenFile(file.writer.get(), O_RDONLY | O_NOFOLLOW, file.path.c_str()));
  if (reader.get() < 0) {
    const int error = errno;
    failSettingsFile(failureKindOf(FileStep::Open, error), "open",
                     openCause(kSettingsFileName, "read", error));
  }
  std::string contents;
  for (;;) {
    const std::size_t had = contents.size();
    contents.resize(had + kReadBlock);
    const TransferResult got = readFull(reader.get(), contents.data() + had, kReadBlock);
    contents.resize(had + got.done);
    if (!got.complete())
      failSettingsFile(FailureKind::ReadWriteError, "read", settingsCause("read", got.error));
    if (got.done < kReadBlock) return contents;
  }
}

// The step of a write in place that failed, and whether the file had
// changed by then.
struct StepFailure {
  const char* operation;
  int error;
  bool changed;
};

// Makes `bytes` the whole of the file, on the disk.
std::optional<StepFailure> putContents(int descriptor, std::string_view bytes) {
  const TransferResult put = writeAll(descriptor, bytes, 0);
  if (!put.complete()) return StepFailure{"write", put.error, put.done > 0};
  if (retryOnInterrupt([&] { return ::ftruncate(descriptor, static_cast<off_t>(bytes.size())); }) !=
      0) {
    return StepFailure{"ftruncate", errno, true};
  }
  if (retryOnInterrupt([&] { return ::fsync(descriptor); }) != 0) {
    return StepFailure{"fsync", errno, true};
  }
  return std::nullopt;
}

}  // namespace

void writeInPlace(const SettingsFile& file, const std::string& bytes) {
  // Another save writing in place waits here until this one is done, and an
  // update run reading the settings waits too (settings_file.cpp): each of
  // them sees the old settings or the new ones, never a mix of two saves.
  if (const int error = lockFile(file.writer.get(), FileLock::Exclusive); error != 0) {
    failSettingsFile(FailureKind::ReadWriteError, "flock", settingsCause("locked", error));
  }
  const std::string old = readOldContents(file);
  // The last point at which the save may be abandoned: from here on no step
  // looks at a termination signal, which so waits until the file holds the
  // new contents or the old ones again.
  endIfTerminationPending();
  const std::optional<StepFailure> failed = putContents(file.writer.get(), bytes);
  if (!failed) return;
  if (failed->changed && putContents(file.writer.get(), old)) {
    failSettingsFile(FailureKind::PartlyWritten, failed->operation,
                     settingsCause("written", failed->error));
  }
  failSettingsFile(failureKindOf(FileStep::Transfer, failed->error), failed->operation,
                   settingsCause("written", failed->error));
}

}  // namespace peltaro
