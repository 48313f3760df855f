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

// Which way the bytes go: in from the descriptor, or out to it.
enum class Direction { In, Out };

// The loop of the whole transfers: `call(done, left)` moves up to `left`
// more bytes after the `done` ones and returns what read or write would.
// EINTR calls again and EAGAIN waits; a call that moves nothing is the end
// of the input, or, for output, a file that takes no more (writing on would
// never end).
template <typename Call>
TransferResult transferWhole(int descriptor, std::size_t size, Direction direction, Call call) {
  TransferResult result;
  while (result.done < size) {
    const ssize_t count = call(result.done, size - result.done);
    if (count > 0) {
      result.done += static_cast<std::size_t>(count);
    } else if (count == 0) {
      if (direction == Direction::Out) result.error = ENOSPC;
      break;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      waitUntilReady(descriptor, direction == Direction::In ? POLLIN : POLLOUT);
    } else if (errno != EINTR) {
      result.error = errno;
      break;
    }
  }
  return result;
}

}  // namespace

TransferResult writeAll(int descriptor, std::string_view bytes, off_t offset) {
  return transferWhole(
      descriptor, bytes.size(), Direction::Out, [&](std::size_t done, std::size_t left) {
        const char* from = bytes.data() + done;
        return offset < 0 ? ::write(descriptor, from, left)
                          : ::pwrite(descriptor, from, left, offset + static_cast<off_t>(done));
      });
}

TransferResult readFull(int descriptor, void* buffer, std::size_t size, off_t offset) {
  auto* into = static_cast<char*>(buffer);
  return transferWhole(descriptor, size, Direction::In, [&](std::size_t done, std::size_t left) {
    return offset < 0 ? ::read(descriptor, into + done, left)
                      : ::pread(descriptor, into + done, left, offset + static_cast<off_t>(done));
  });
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
