#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/system_call.h"

namespace peltaro {

int openRegularFile(const char* path, int flags, mode_t mode) {
  // O_NONBLOCK lets the open of a FIFO without a writer, or of a device that
  // waits for a carrier, come back at once so that its type can be checked.
  const int descriptor =
      retryOnInterrupt([&] { return ::open(path, flags | O_NONBLOCK | O_CLOEXEC, mode); });
  if (descriptor == -1) return -1;
  struct stat status {};
  int error = 0;
  if (::fstat(descriptor, &status) != 0) {
    error = errno;
  } else if (!S_ISREG(status.st_mode)) {
    error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
  } else if (!(flags & O_NONBLOCK)) {
    const int statusFlags = ::fcntl(descriptor, F_GETFL);
    if (statusFlags == -1 || ::fcntl(descriptor, F_SETFL, statusFlags & ~O_NONBLOCK) == -1) {
      error = errno;
    }
  }
  if (error == 0) return descriptor;
  closeDescriptor(descriptor);
  errno = error;
  return -1;
}

}  // namespace peltaro
