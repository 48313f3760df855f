#include "terminal/terminal_signals.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/failure.h"
#include "platform/termination.h"
#include "terminal/renderer.h"
#include "terminal/signal_safe_io.h"

namespace peltaro {
namespace {

constexpr std::array kCrashSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr std::array kRepaintSignals = {SIGCONT, SIGWINCH};

// The state the installed handlers work on; a handler takes no argument to
// find it by, so this is the one place it can be.
SignalSafeTerminalState* handled = nullptr;

void setRaw(const SignalSafeTerminalState& state) {
  signal_safe::setTerminalModes(state.fd, state.raw);
}

void wake(char why) {
  const int saved = errno;
  // The pipe is non-blocking: when it is full a wake-up is already pending.
  [[maybe_unused]] ssize_t ignored = ::write(handled->wakeWrite, &why, 1);
  errno = saved;
}

void onEndSignal(int signal) {
  recordTerminationSignal(signal);
  wake(kWakeEnd);
}

void onRepaintSignal(int signal) {
  const int saved = errno;
  // A continue after a stop that did not pass through onStop: whoever ran
  // meanwhile may have changed the settings.
  if (signal == SIGCONT && handled->rawActive) setRaw(*handled);
  errno = saved;
  wake(kWakeRepaint);
}

void onStop(int) {
  const int saved = errno;
  const bool wasRaw = handled->rawActive;
  giveTerminalBack(*handled);
  // Stop for real with the default action, which this handler's own mask
  // holds back until TSTP is unblocked.
  struct sigaction ours {};
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  ::sigaction(SIGTSTP, &byDefault, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::kill(::getpid(), SIGTSTP);
  // Continued.
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
  if (wasRaw) {
    setRaw(*handled);
    handled->rawActive = 1;
  }
  wake(kWakeRepaint);
  errno = saved;
}

void onCrash(int signal) {
  giveTerminalBack(*handled);
  // The handler was installed with SA_RESETHAND and SA_NODEFER, so this
  // takes the default action at once.
  (void)::raise(signal);
}

}  // namespace

void giveTerminalBack(SignalSafeTerminalState& state) {
  if (!state.rawActive) return;
  if (state.updateOpen) signal_safe::writeAll(state.fd, kEndSynchronizedUpdate);
  signal_safe::writeAll(state.fd, std::string_view(state.exitBytes.data(), state.exitLength));
  signal_safe::setTerminalModes(state.fd, state.saved);
  state.rawActive = 0;
}

TerminalSignals::TerminalSignals(SignalSafeTerminalState& state) {
  if (handled != nullptr) throw Failure(FailureKind::Internal, "open terminal");
  handled = &state;
  // SA_RESTART: the handlers only record and wake, so the call they
  // interrupted may go on; the waits see the wake-up pipe instead.
  for (const int signal : endingSignals()) install(signal, onEndSignal, SA_RESTART, true);
  for (const int signal : kCrashSignals) {
    install(signal, onCrash, SA_RESETHAND | SA_NODEFER, false);
  }
  install(SIGTSTP, onStop, SA_RESTART, true);
  for (const int signal : kRepaintSignals) install(signal, onRepaintSignal, SA_RESTART, false);
}

TerminalSignals::~TerminalSignals() {
  for (std::size_t signal = 0; signal < installed_.size(); ++signal) {
    if (installed_[signal]) ::sigaction(static_cast<int>(signal), &oldActions_[signal], nullptr);
  }
  handled = nullptr;
}

// A signal the parent set to be ignored (nohup, a shell without job
// control) stays ignored when `keepIgnored` says so.
void TerminalSignals::install(int signal, void (*handler)(int), int flags, bool keepIgnored) {
  struct sigaction old {};
  ::sigaction(signal, nullptr, &old);
  if (keepIgnored && old.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = handler;
  action.sa_flags = flags;
  ::sigaction(signal, &action, &oldActions_[static_cast<std::size_t>(signal)]);
  installed_[static_cast<std::size_t>(signal)] = true;
}

}  // namespace peltaro
