#include "platform/system_call.h"

#include <poll.h>
#include <unistd.h>

namespace peltaro {
namespace {

// A descriptor in non-blocking mode (set by whoever shares it) answers EAGAIN;
// waiting for it to be ready keeps the transfer whole.
void waitUntilReady(int descriptor, short events) {
  pollfd entry{descriptor, events, 0};
  retryOnInterrupt([&] { return ::poll(&entry, 1, -1); });
}

}  // namespace

TransferResult writeAll(int descriptor, std::string_view bytes, off_t offset) {
  TransferResult result;
  while (result.done < bytes.size()) {
    const char* from = bytes.data() + result.done;
    const std::size_t left = bytes.size() - result.done;
    const ssize_t count =
        offset < 0 ? ::write(descriptor, from, left)
                   : ::pwrite(descriptor, from, left, offset + static_cast<off_t>(result.done));
    if (count > 0) {
      result.done += static_cast<std::size_t>(count);
    } else if (count == 0) {
      result.error = ENOSPC;
      break;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      waitUntilReady(descriptor, POLLOUT);
    } else if (errno != EINTR) {
      result.error = errno;
      break;
    }
  }
  return result;
}

TransferResult readFull(int descriptor, void* buffer, std::size_t size, off_t offset) {
  TransferResult result;
  auto* into = static_cast<char*>(buffer);
  while (result.done < size) {
    const std::size_t left = size - result.done;
    const ssize_t count = offset < 0 ? ::read(descriptor, into + result.done, left)
                                     : ::pread(descriptor, into + result.done, left,
                                               offset + static_cast<off_t>(result.done));
    if (count > 0) {
      result.done += static_cast<std::size_t>(count);
    } else if (count == 0) {
      break;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      waitUntilReady(descriptor, POLLIN);
    } else if (errno != EINTR) {
      result.error = errno;
      break;
    }
  }
  return result;
}

TransferResult readSome(int descriptor, void* buffer, std::size_t size) {
  TransferResult result;
  for (;;) {
    const ssize_t count = ::read(descriptor, buffer, size);
    if (count >= 0) {
      result.done = static_cast<std::size_t>(count);
      return result;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      waitUntilReady(descriptor, POLLIN);
    } else if (errno != EINTR) {
      result.error = errno;
      return result;
    }
  }
}

int closeDescriptor(int descriptor) {
  if (::close(descriptor) == 0 || errno == EINTR) return 0;
  return errno;
}

}  // namespace peltaro
