#include "settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "console/number_text/number_text.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/regular_file.h"
#include "platform/system_call.h"
#include "platform/termination.h"

namespace peltaro {

namespace {

// More links than this in a row is a loop, as the system itself counts.
constexpr int kLinkHops = 40;

[[noreturn]] void fail(FailureKind kind, const char* operation) {
  throw Failure(kind, operation, std::string(kSettingsFileName));
}

bool isFull(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

FailureKind writeFailureKind(int error) {
  return isFull(error) ? FailureKind::DiskFull : FailureKind::ReadWriteError;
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

// The system follows a link in a sticky directory that anyone may write
// (such as /tmp) only for the link's owner or the directory's. Links are
// followed here by hand, so the same rule is kept: nobody else may point a
// save at a file of their choosing.
bool isProtectedLink(const std::string& link, const struct stat& status) {
  struct stat directory {};
  if (retryOnInterrupt([&] { return ::stat(directoryOf(link).c_str(), &directory); }) != 0) {
    return true;
  }
  const bool shared = (directory.st_mode & S_ISVTX) && (directory.st_mode & S_IWOTH);
  return shared && status.st_uid != ::geteuid() && status.st_uid != directory.st_uid;
}

// The file that `path` names once every symbolic link on the way is
// followed; it need not exist. Saving there keeps a link a link.
std::string followLinks(std::string path) {
  for (int hop = 0; hop < kLinkHops; ++hop) {
    struct stat status {};
    if (retryOnInterrupt([&] { return ::lstat(path.c_str(), &status); }) != 0 ||
        !S_ISLNK(status.st_mode)) {
      return path;
    }
    if (isProtectedLink(path, status)) fail(FailureKind::AccessError, "open");
    std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    // A link that changed under us between lstat and readlink is read again.
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) continue;
    target.resize(static_cast<std::size_t>(length));
    if (target.starts_with('/')) {
      path = std::move(target);
    } else {
      path = directoryOf(path);
      path += '/';
      path += target;
    }
  }
  fail(FailureKind::AccessError, "open");
}

// The owner, group and mode of the settings file being replaced, if there is one.
std::optional<struct stat> existingFile(const std::string& path) {
  struct stat status {};
  if (retryOnInterrupt([&] { return ::stat(path.c_str(), &status); }) != 0) return std::nullopt;
  return status;
}

// A change of owner that this user may not make: the old file then keeps
// only what may be given to it.
bool isNotPermitted(int error) { return error == EPERM || error == EINVAL; }

// The temporary file of one save, beside the file it replaces: removed again
// unless it has been renamed over that file.
class TemporaryFile {
  static constexpr int kNameAttempts = 100;

 public:
  explicit TemporaryFile(const std::string& target) {
    // Exclusive creation never follows a link or reuses someone else's file.
    // A save killed earlier leaves its temporary behind, and a process in a
    // container tends to get the same id on every run, so a name that is
    // taken is passed over rather than failing every later save.
    const std::string stem = target + "." + std::to_string(::getpid());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      path_ = stem + (attempt == 0 ? "" : "-" + std::to_string(attempt)) + ".tmp";
      descriptor_ = retryOnInterrupt([&] {
        return ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kSettingsFileMode);
      });
      if (descriptor_ >= 0 || errno != EEXIST) break;
    }
    if (descriptor_ < 0) {
      int error = errno;
      fail(isAccessRefused(error) ? FailureKind::AccessError
           : isFull(error)        ? FailureKind::DiskFull
                                  : FailureKind::CannotCreate,
           "create");
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (descriptor_ >= 0) closeDescriptor(descriptor_);
    if (!renamed_) retryOnInterrupt([&] { return ::unlink(path_.c_str()); });
  }

  void write(const std::string& bytes) {
    const TransferResult result = writeAll(descriptor_, bytes);
    if (!result.complete()) fail(writeFailureKind(result.error), "write");
  }

  // Gives the new file the old one's mode and, where this user may, its
  // owner and group, so that whoever could read the settings still can.
  void keepOwnerAndMode(const struct stat& old) {
    // Owner first: changing it clears the set-id bits that the mode gives back.
    if (retryOnInterrupt([&] { return ::fchown(descriptor_, old.st_uid, old.st_gid); }) != 0) {
      if (!isNotPermitted(errno)) fail(FailureKind::ReadWriteError, "fchown");
      // Not the owner's to give: the group alone, where this user is in it.
      if (retryOnInterrupt([&] { return ::fchown(descriptor_, -1, old.st_gid); }) != 0 &&
          !isNotPermitted(errno)) {
        fail(FailureKind::ReadWriteError, "fchown");
      }
    }
    if (retryOnInterrupt([&] { return ::fchmod(descriptor_, old.st_mode & 07777); }) != 0) {
      fail(FailureKind::ReadWriteError, "fchmod");
    }
  }

  void sync() {
    if (retryOnInterrupt([&] { return ::fsync(descriptor_); }) != 0) {
      fail(writeFailureKind(errno), "fsync");
    }
  }

  void close() {
    const int error = closeDescriptor(descriptor_);
    descriptor_ = -1;
    if (error != 0) fail(writeFailureKind(error), "close");
  }

  void renameOver(const std::string& target) {
    if (retryOnInterrupt([&] { return ::rename(path_.c_str(), target.c_str()); }) != 0) {
      int error = errno;
      bool refused =
          isAccessRefused(error) || error == EISDIR || error == ENOTEMPTY || error == EBUSY;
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
void syncDirectory(const std::string& directory) {
  int descriptor = retryOnInterrupt(
      [&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (descriptor < 0) return;
  int result = retryOnInterrupt([&] { return ::fsync(descriptor); });
  int error = errno;
  closeDescriptor(descriptor);
  if (result != 0 && error != EINVAL && error != ENOTSUP) fail(writeFailureKind(error), "fsync");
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
    if (error != 0) fail(FailureKind::ReadWriteError, "close");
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
    fail(error == ENOENT || error == ENOTDIR ? FailureKind::PathNotFound : FailureKind::AccessError,
         "open");
  }
  return descriptor;
}

}  // namespace

void saveSettings(const GuestSettings& settings) {
  std::string bytes = settingsBytes(settings);
  // Replaces the file the lookup finds, whatever its letter case, so that no
  // second settings file appears beside it; through a link, the file the
  // link leads to, in its own directory, so that the rename is atomic there.
  const std::string target = followLinks(resolveDosPath(kSettingsFileName));
  const std::optional<struct stat> old = existingFile(target);
  TemporaryFile temporary(target);
  endIfTerminationPending();
  temporary.write(bytes);
  if (old) temporary.keepOwnerAndMode(*old);
  endIfTerminationPending();
  temporary.sync();
  endIfTerminationPending();
  temporary.close();
  endIfTerminationPending();
  temporary.renameOver(target);
  syncDirectory(directoryOf(target));
}

GuestSettings loadSettings() {
  ReadDescriptor file(openForReading(resolveDosPath(kSettingsFileName)));
  TextReader reader(file.get(), std::string(kSettingsFileName));
  GuestSettings settings;
  settings.usersFilePath = readTextItem(reader);
  settings.realName = readTextItem(reader);
  settings.timeLeft = readNumberItem(reader);
  settings.credits = readNumberItem(reader);
  settings.password = readTextItem(reader);
  file.close();
  return settings;
}

}  // namespace peltaro
