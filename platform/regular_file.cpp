#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/system_call.h"

namespace peltaro {
namespace {

// More links than this in a row is a loop, as the system itself counts.
constexpr int kLinkHops = 40;

// The flags that only the open by name may carry: the reopen of the object
// already found must not create, nor look at a link again.
constexpr int kNameOnlyFlags = O_CREAT | O_EXCL | O_NOFOLLOW | O_TRUNC | O_DIRECTORY;

// Closes `descriptor` and gives back -1 with `error` in errno.
int refuse(int descriptor, int error) {
  closeDescriptor(descriptor);
  errno = error;
  return -1;
}

// The regular file at `path`, found without opening it (O_PATH): a FIFO is
// not waited on and a device's open does nothing, and the type read here is
// the type of what is opened next, whatever takes the name meanwhile.
// Returns that descriptor, or -1 with errno set.
int findRegularFile(const char* path, int flags, struct stat& status) {
  const int found =
      retryOnInterrupt([&] { return ::open(path, O_PATH | O_CLOEXEC | (flags & O_NOFOLLOW)); });
  if (found == -1) return -1;
  if (::fstat(found, &status) != 0) return refuse(found, errno);
  if (S_ISLNK(status.st_mode)) return refuse(found, ELOOP);
  if (!S_ISREG(status.st_mode)) return refuse(found, S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
  return found;
}

// Where /proc is not mounted: `name` opened and kept only if it is still the
// object `descriptor` is on. O_NONBLOCK keeps a FIFO put at the name from
// holding the open; a lease, which that gives EWOULDBLOCK for, is waited for
// without it, as on a regular file only a lease makes an open block.
int reopenByName(int descriptor, int flags, const char* name) {
  struct stat wanted {};
  if (::fstat(descriptor, &wanted) != 0) return -1;
  const int nameFlags =
      (flags & ~kNameOnlyFlags & ~O_NONBLOCK) | (flags & O_NOFOLLOW) | O_NOCTTY | O_CLOEXEC;
  int opened = retryOnInterrupt([&] { return ::open(name, nameFlags | O_NONBLOCK); });
  if (opened == -1 && errno == EWOULDBLOCK) {
    opened = retryOnInterrupt([&] { return ::open(name, nameFlags); });
  }
  if (opened == -1) return -1;
  struct stat status {};
  if (::fstat(opened, &status) != 0) return refuse(opened, errno);
  if (status.st_dev != wanted.st_dev || status.st_ino != wanted.st_ino) {
    return refuse(opened, ESTALE);
  }
  const int fileFlags = ::fcntl(opened, F_GETFL);
  if (fileFlags == -1 || ::fcntl(opened, F_SETFL, fileFlags & ~O_NONBLOCK) == -1) {
    return refuse(opened, errno);
  }
  return opened;
}

// reopenFile, and `found` closed.
int openFound(int found, int flags, const char* name) {
  const int opened = reopenFile(found, flags, name);
  const int error = errno;
  closeDescriptor(found);
  errno = error;
  return opened;
}

}  // namespace

int openRegularFile(const char* path, int flags, mode_t mode) {
  // Exclusive creation makes a new regular file or nothing.
  if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
    return retryOnInterrupt([&] { return ::open(path, flags | O_NOCTTY | O_CLOEXEC, mode); });
  }
  struct stat status {};
  const int found = findRegularFile(path, flags, status);
  return found == -1 ? -1 : openFound(found, flags, path);
}

int reopenFile(int descriptor, int flags, const char* name) {
  // The descriptor's own name in /proc leads to that same object, whatever
  // names it has now, with the access checks of any open.
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
  const int opened = retryOnInterrupt(
      [&] { return ::open(self.c_str(), (flags & ~kNameOnlyFlags) | O_NOCTTY | O_CLOEXEC); });
  // An open descriptor always has its name there: none means no /proc.
  if (opened != -1 || errno != ENOENT || name == nullptr) return opened;
  return reopenByName(descriptor, flags, name);
}

int lockFile(int descriptor, FileLock kind) {
  const int operation = kind == FileLock::Shared ? LOCK_SH : LOCK_EX;
  if (retryOnInterrupt([&] { return ::flock(descriptor, operation); }) == 0) return 0;
  const int error = errno;
  return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL ? 0 : error;
}

int followLinks(const std::string& path, LinkEnd& end) {
  end.path = path;
  end.linkOwners.clear();
  for (int hop = 0; hop < kLinkHops; ++hop) {
    struct stat status {};
    if (retryOnInterrupt([&] { return ::lstat(end.path.c_str(), &status); }) != 0) {
      // Only a missing name is a missing end; any other error says nothing
      // of what stands there.
      return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
    }
    if (!S_ISLNK(status.st_mode)) return 0;
    std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
    const ssize_t length = ::readlink(end.path.c_str(), target.data(), target.size());
    // A link that changed between lstat and readlink is read again.
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) continue;
    target.resize(static_cast<std::size_t>(length));
    end.linkOwners.push_back(status.st_uid);
    if (target.starts_with('/')) {
      end.path = std::move(target);
    } else {
      end.path = directoryOf(end.path) + "/" + target;
    }
  }
  return ELOOP;
}

bool linksMayLeadTo(const LinkEnd& end, uid_t fileOwner) {
  const uid_t self = ::geteuid();
  return std::all_of(end.linkOwners.begin(), end.linkOwners.end(), [&](uid_t owner) {
    return owner == self || owner == 0 || owner == fileOwner;
  });
}

int openLinkEnd(const LinkEnd& end, int flags) {
  struct stat status {};
  const int found = findRegularFile(end.path.c_str(), flags | O_NOFOLLOW, status);
  if (found == -1) return -1;
  // Judged on the file found, not on the names: whatever the names on the
  // way were changed to meanwhile, this is the file opened.
  if (!linksMayLeadTo(end, status.st_uid)) return refuse(found, EACCES);
  return openFound(found, flags | O_NOFOLLOW, end.path.c_str());
}

std::string openCause(std::string_view file, std::string_view notDone, int error) {
  if (error != EINVAL) return systemCause(file, notDone, error);
  std::string cause(file);
  cause += " could not be ";
  cause += notDone;
  cause += ": Not a regular file";
  return cause;
}

}  // namespace peltaro
