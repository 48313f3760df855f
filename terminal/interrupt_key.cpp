#include "terminal/interrupt_key.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/failure.h"
#include "platform/system_call.h"
#include "platform/termination.h"

namespace peltaro {
namespace {

// What the handler shares with the waits; a handler takes no argument to
// find them by.
volatile std::sig_atomic_t pressed = 0;
int wakeWrite = -1;

void onInterrupt(int signal, siginfo_t* info, void* /*context*/) {
  const int saved = errno;
  // The terminal's own INT comes from the kernel; one from kill() does not.
  if (info != nullptr && info->si_code == SI_KERNEL) {
    pressed = 1;
  } else {
    recordTerminationSignal(signal);
  }
  // The pipe is non-blocking: when it is full a wake-up is already pending.
  [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite, "i", 1);
  errno = saved;
}

void drain(int descriptor) {
  char bytes[64];
  while (retryOnInterrupt([&] { return ::read(descriptor, bytes, sizeof bytes); }) > 0) {
  }
}

}  // namespace

InterruptKey::InterruptKey() {
  if (wakeWrite != -1) throw Failure(FailureKind::Internal, "interrupt key");
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw Failure(FailureKind::AccessError, "pipe2");
  }
  wakeRead_ = wake[0];
  wakeWrite = wake[1];
  pressed = 0;
  struct sigaction old {};
  ::sigaction(SIGINT, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_sigaction = onInterrupt;
  // SA_RESTART: the waits see the wake-up pipe; nothing else is cut short.
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  installed_ = ::sigaction(SIGINT, &action, &replaced_) == 0;
}

InterruptKey::~InterruptKey() {
  if (installed_) ::sigaction(SIGINT, &replaced_, nullptr);
  ::close(wakeRead_);
  ::close(wakeWrite);
  wakeWrite = -1;
}

LineWait InterruptKey::waitForInput(int descriptor) {
  for (;;) {
    if (pressed != 0) {
      pressed = 0;
      return LineWait::InterruptKey;
    }
    if (pendingTerminationSignal() != 0) return LineWait::Signal;
    pollfd fds[2] = {{descriptor, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    const int ready = retryOnInterrupt([&] { return ::poll(fds, 2, -1); });
    if (ready < 0) throw Failure(FailureKind::ReadWriteError, "wait for input");
    if (fds[1].revents != 0) {
      drain(wakeRead_);
      continue;
    }
    if (fds[0].revents != 0) return LineWait::Input;
  }
}

}  // namespace peltaro
