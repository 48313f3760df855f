#include "settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/number_text/number_text.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/termination.h"

namespace peltaro {

namespace {

const std::string kFailureFileName(kSettingsFileName);

[[noreturn]] void fail(FailureKind kind, const char* operation) {
  throw Failure(kind, operation, kFailureFileName);
}

bool isFull(int error) { return error == ENOSPC || error == EDQUOT; }

bool isRefused(int error) { return error == EACCES || error == EPERM || error == EROFS; }

FailureKind writeFailureKind(int error) {
  return isFull(error) ? FailureKind::DiskFull : FailureKind::ReadWriteError;
}

// Test hook: the fault tests kill the process right after a chosen step of
// the save (PELTARO_TEST_KILL_AT=created|written|synced|closed|renamed) to
// show that every interruption leaves either the old file or the new one.
void stopHereForTest(const char* step) {
  const char* wanted = std::getenv("PELTARO_TEST_KILL_AT");
  if (wanted != nullptr && std::strcmp(wanted, step) == 0) ::kill(::getpid(), SIGKILL);
}

std::string settingsBytes(const GuestSettings& settings) {
  std::string bytes;
  for (const std::string& line :
       {settings.usersFilePath, settings.realName, printedItem(settings.timeLeft),
        printedItem(settings.credits), settings.password}) {
    bytes += line;
    bytes += kSettingsLineEnd;
  }
  return bytes;
}

// The temporary file of one save: removed again unless it has been renamed
// over the settings file.
class TemporaryFile {
  static constexpr int kNameAttempts = 100;

 public:
  TemporaryFile() {
    // Exclusive creation never follows a link or reuses someone else's file.
    // A save killed earlier leaves its temporary behind, and a process in a
    // container tends to get the same id on every run, so a name that is
    // taken is passed over rather than failing every later save.
    const std::string stem = std::string(kSettingsFileName) + "." + std::to_string(::getpid());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      path_ = stem + (attempt == 0 ? "" : "-" + std::to_string(attempt)) + ".tmp";
      descriptor_ =
          ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kSettingsFileMode);
      if (descriptor_ >= 0 || errno != EEXIST) break;
    }
    if (descriptor_ < 0) {
      int error = errno;
      fail(isRefused(error) ? FailureKind::AccessError
           : isFull(error)  ? FailureKind::DiskFull
                            : FailureKind::CannotCreate,
           "create");
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (!renamed_) ::unlink(path_.c_str());
  }

  void write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t count = ::write(descriptor_, bytes.data() + done, bytes.size() - done);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) fail(writeFailureKind(errno), "write");
      if (count == 0) fail(FailureKind::DiskFull, "write");
      done += static_cast<std::size_t>(count);
    }
  }

  void sync() {
    if (::fsync(descriptor_) != 0) fail(writeFailureKind(errno), "fsync");
  }

  void close() {
    int result = ::close(descriptor_);
    descriptor_ = -1;
    if (result != 0) fail(writeFailureKind(errno), "close");
  }

  void renameOver(const std::string& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) {
      int error = errno;
      bool refused = isRefused(error) || error == EISDIR || error == ENOTEMPTY || error == EBUSY;
      fail(refused ? FailureKind::AccessError : writeFailureKind(error), "rename");
    }
    renamed_ = true;
  }

 private:
  std::string path_;
  int descriptor_ = -1;
  bool renamed_ = false;
};

// The rename is durable only once the directory that holds it is synced.
// The new file is in place by then, so a directory that this user may write
// but not read, or a file system that cannot sync directories, must not turn
// the save into a reported failure; only an error of the sync itself does.
void syncCurrentDirectory() {
  int descriptor = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  int result = ::fsync(descriptor);
  int error = errno;
  ::close(descriptor);
  if (result != 0 && error != EINVAL && error != ENOTSUP) fail(writeFailureKind(error), "fsync");
}

// Closes the settings file when reading ends, by success or failure.
class ReadDescriptor {
 public:
  explicit ReadDescriptor(int descriptor) : descriptor_(descriptor) {}
  ReadDescriptor(const ReadDescriptor&) = delete;
  ReadDescriptor& operator=(const ReadDescriptor&) = delete;
  ~ReadDescriptor() { ::close(descriptor_); }
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

int openForReading(const std::string& path) {
  int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    int error = errno;
    fail(error == ENOENT || error == ENOTDIR ? FailureKind::PathNotFound : FailureKind::AccessError,
         "open");
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(descriptor);
    fail(FailureKind::AccessError, "open");
  }
  return descriptor;
}

}  // namespace

void saveSettings(const GuestSettings& settings) {
  std::string bytes = settingsBytes(settings);
  // Replaces the file the lookup finds, whatever its letter case, so that no
  // second settings file appears beside it.
  std::string target = resolveDosPath(kSettingsFileName);
  TemporaryFile temporary;
  stopHereForTest("created");
  endIfTerminationPending();
  temporary.write(bytes);
  stopHereForTest("written");
  endIfTerminationPending();
  temporary.sync();
  stopHereForTest("synced");
  endIfTerminationPending();
  temporary.close();
  stopHereForTest("closed");
  endIfTerminationPending();
  temporary.renameOver(target);
  stopHereForTest("renamed");
  syncCurrentDirectory();
}

GuestSettings loadSettings() {
  ReadDescriptor file(openForReading(resolveDosPath(kSettingsFileName)));
  TextReader reader(file.get(), kFailureFileName);
  GuestSettings settings;
  settings.usersFilePath = readTextItem(reader);
  settings.realName = readTextItem(reader);
  settings.timeLeft = readNumberItem(reader);
  settings.credits = readNumberItem(reader);
  settings.password = readTextItem(reader);
  return settings;
}

}  // namespace peltaro
