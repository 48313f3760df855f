/*
 * Repeats write and tcsetattr until they succeed or fail for good, with all working state on the
 * stack so that signal handlers can call them.
 */
#include "terminal/signal_safe_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace peltaro::signal_safe {

void writeAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(descriptor, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Non-blocking (set by whoever shares the terminal): wait until it
      // takes output again.
      pollfd entry{descriptor, POLLOUT, 0};
      (void)::poll(&entry, 1, -1);
    } else if (n == 0 || errno != EINTR) {
      // A write of zero bytes stops too, since retrying could spin; EINTR matches no branch and
      // loops again.
      return;
    }
  }
}

void setTerminalModes(int descriptor, const termios& settings) {
  while (::tcsetattr(descriptor, TCSANOW, &settings) != 0 && errno == EINTR) {
  }
}

}  // namespace peltaro::signal_safe
