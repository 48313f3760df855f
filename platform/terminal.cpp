#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/failure.h"
#include "platform/system_call.h"
#include "platform/termination.h"

namespace peltaro {
namespace {

constexpr const char* kTerminalPath = "/dev/tty";
constexpr std::string_view kQueryPosition = "\x1b[6n\x1b[c";
// Long enough for a terminal on this machine or a near network, short enough
// not to be noticed at the start.
constexpr std::chrono::milliseconds kQueryTimeout{100};
constexpr char kBell = '\a';

// Bytes a signal handler writes to the wake-up pipe.
constexpr char kWakeEnd = 'E';
constexpr char kWakeRepaint = 'R';

// What the signal handlers need, set up before they are installed. Only
// async-signal-safe calls touch it from a handler.
struct SignalShared {
  int fd = -1;
  termios saved{};
  termios raw{};
  std::array<char, 64> exitBytes{};
  std::size_t exitLength = 0;
  int wakeRead = -1;
  int wakeWrite = -1;
  volatile std::sig_atomic_t rawActive = 0;
};
SignalShared shared;
bool terminalOpen = false;

// Signals whose default action ends the process: each is recorded and the
// program ends through its normal path, giving the terminal back. PIPE is
// left to the entry, which ignores it. The real-time signals from SIGRTMIN
// on are added when the handlers are installed, as SIGRTMIN is not a
// constant; those below it belong to the C library.
constexpr std::array kEndSignals = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1,
                                    SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                                    SIGSYS,  SIGTRAP, SIGIO,     SIGPWR,  SIGSTKFLT};
constexpr std::array kCrashSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr std::array kRepaintSignals = {SIGCONT, SIGWINCH};
std::array<struct sigaction, NSIG> oldActions;
std::array<bool, NSIG> installed{};

// A failure to set the terminal up: which call failed, and why.
[[noreturn]] void failSetUp(const char* call, int error) {
  throw Failure(error == ENOMEM ? FailureKind::OutOfMemory : FailureKind::AccessError,
                std::string(call) + ": " + std::strerror(error), kTerminalPath);
}

// Whether a failed open of /dev/tty just means that there is no controlling
// terminal to use, rather than a process out of resources.
bool meansNoTerminal(int error) { return error != EMFILE && error != ENFILE && error != ENOMEM; }

// What is left of the wait until `deadline`, for poll: -1 for none.
int millisecondsUntil(std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (!deadline) return -1;
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

void wake(char why) {
  const int saved = errno;
  // The pipe is non-blocking: when it is full a wake-up is already pending.
  [[maybe_unused]] ssize_t ignored = ::write(shared.wakeWrite, &why, 1);
  errno = saved;
}

// Gives the terminal back from a handler, with calls that are safe there.
void restoreFromHandler() {
  if (!shared.rawActive) return;
  // writeAll and retryOnInterrupt make only calls that are safe here.
  writeAll(shared.fd, std::string_view(shared.exitBytes.data(), shared.exitLength));
  retryOnInterrupt([] { return ::tcsetattr(shared.fd, TCSANOW, &shared.saved); });
  shared.rawActive = 0;
}

void onEndSignal(int signal) {
  recordTerminationSignal(signal);
  wake(kWakeEnd);
}

void onRepaintSignal(int signal) {
  const int saved = errno;
  // A continue after a stop that did not pass through onStop: whoever ran
  // meanwhile may have changed the settings.
  if (signal == SIGCONT && shared.rawActive) {
    retryOnInterrupt([] { return ::tcsetattr(shared.fd, TCSANOW, &shared.raw); });
  }
  errno = saved;
  wake(kWakeRepaint);
}

void onStop(int) {
  const int saved = errno;
  const bool wasRaw = shared.rawActive;
  restoreFromHandler();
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
    retryOnInterrupt([] { return ::tcsetattr(shared.fd, TCSANOW, &shared.raw); });
    shared.rawActive = 1;
  }
  wake(kWakeRepaint);
  errno = saved;
}

void onCrash(int signal) {
  restoreFromHandler();
  // The handler was installed with SA_RESETHAND and SA_NODEFER, so this
  // takes the default action at once.
  ::raise(signal);
}

// Installs `handler` for `signal` and remembers the action it replaces. A
// signal the parent set to be ignored (nohup, a shell without job control)
// stays ignored when `keepIgnored` says so.
void install(int signal, void (*handler)(int), int flags, bool keepIgnored) {
  struct sigaction old {};
  ::sigaction(signal, nullptr, &old);
  if (keepIgnored && old.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = handler;
  action.sa_flags = flags;
  ::sigaction(signal, &action, &oldActions[static_cast<std::size_t>(signal)]);
  installed[static_cast<std::size_t>(signal)] = true;
}

void installHandlers() {
  // SA_RESTART: the handlers only record and wake, so the call they
  // interrupted may go on; the waits see the wake-up pipe instead.
  for (const int signal : kEndSignals) install(signal, onEndSignal, SA_RESTART, true);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    install(signal, onEndSignal, SA_RESTART, true);
  }
  for (const int signal : kCrashSignals) {
    install(signal, onCrash, SA_RESETHAND | SA_NODEFER, false);
  }
  install(SIGTSTP, onStop, SA_RESTART, true);
  for (const int signal : kRepaintSignals) install(signal, onRepaintSignal, SA_RESTART, false);
}

void uninstallHandlers() {
  for (std::size_t signal = 0; signal < installed.size(); ++signal) {
    if (installed[signal]) ::sigaction(static_cast<int>(signal), &oldActions[signal], nullptr);
    installed[signal] = false;
  }
}

}  // namespace

std::unique_ptr<Terminal> Terminal::open(KeySource keys) {
  if (terminalOpen) throw Failure(FailureKind::Internal, "open terminal");
  const int fd =
      retryOnInterrupt([] { return ::open(kTerminalPath, O_RDWR | O_CLOEXEC | O_NOCTTY); });
  if (fd < 0) {
    if (meansNoTerminal(errno)) return nullptr;
    failSetUp("open", errno);
  }
  try {
    termios saved{};
    if (retryOnInterrupt([&] { return ::tcgetattr(fd, &saved); }) != 0) {
      failSetUp("tcgetattr", errno);
    }
    const char* term = std::getenv("TERM");
    const char* colourTerm = std::getenv("COLORTERM");
    const RendererOptions options = RendererOptions::forTerminal(
        term ? term : "", colourTerm ? colourTerm : "", std::getenv("TMUX") != nullptr);
    return std::unique_ptr<Terminal>(new Terminal(fd, saved, options, keys));
  } catch (...) {
    ::close(fd);
    throw;
  }
}

// Sets up in an order that lets a failure undo every step before it: the
// caller closes the descriptor when this throws.
Terminal::Terminal(int fd, const termios& saved, RendererOptions options, KeySource keys)
    : fd_(fd), saved_(saved), options_(options), keys_(keys) {
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) failSetUp("pipe2", errno);
  try {
    const std::string exit = Renderer({1, 1}, options_).exitSequence();
    shared.fd = fd_;
    shared.saved = saved_;
    shared.wakeRead = wake[0];
    shared.wakeWrite = wake[1];
    clearTerminationSignal();
    shared.exitLength = std::min(exit.size(), shared.exitBytes.size());
    std::memcpy(shared.exitBytes.data(), exit.data(), shared.exitLength);
    terminalOpen = true;
    installHandlers();
    enterRawMode();
  } catch (...) {
    shared.rawActive = 0;
    retryOnInterrupt([&] { return ::tcsetattr(fd_, TCSANOW, &saved_); });
    uninstallHandlers();
    ::close(wake[0]);
    ::close(wake[1]);
    shared.fd = shared.wakeRead = shared.wakeWrite = -1;
    terminalOpen = false;
    throw;
  }
}

Terminal::~Terminal() {
  restore();
  uninstallHandlers();
  ::close(shared.wakeRead);
  ::close(shared.wakeWrite);
  ::close(fd_);
  shared.fd = shared.wakeRead = shared.wakeWrite = -1;
  terminalOpen = false;
}

// The one place that sets the terminal's modes.
void Terminal::enterRawMode() {
  termios raw = saved_;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT                        // a break is not an interrupt
                                        | ICRNL                       // Enter stays 13
                                        | INPCK                       // no parity checking
                                        | ISTRIP                      // keep the 8th bit
                                        | IXON);                      // Ctrl-S and Ctrl-Q are keys
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;  // 8-bit bytes
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO        // the program draws what is typed
                                        | ICANON    // bytes as they come, not lines
                                        | IEXTEN);  // Ctrl-V is a key
  // Ctrl-C, Ctrl-\ and Ctrl-Z are keys when the keys come from here;
  // otherwise they stay the operator's way to stop or suspend the program.
  if (keys_ == KeySource::Terminal) raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  // OPOST stays as found: the renderer sends no line ends.
  raw.c_cc[VMIN] = 1;  // a read returns as soon as one byte is there
  raw.c_cc[VTIME] = 0;
  shared.raw = raw;
  // TCSANOW keeps keys typed ahead, which TCSAFLUSH would throw away.
  if (retryOnInterrupt([&] { return ::tcsetattr(fd_, TCSANOW, &raw); }) != 0) {
    failSetUp("tcsetattr", errno);
  }
  shared.rawActive = 1;
}

void Terminal::restore() {
  if (restored_) return;
  restored_ = true;
  if (!hungUp_) writeAll(std::string_view(shared.exitBytes.data(), shared.exitLength));
  shared.rawActive = 0;
  retryOnInterrupt([&] { return ::tcsetattr(fd_, TCSANOW, &saved_); });
}

void Terminal::present(const Frame& frame) {
  if (restored_) return;
  const ScreenSize grid{frame.rows, frame.columns};
  if (!renderer_ || renderer_->grid() != grid) renderer_.emplace(grid, options_);
  if (frame.rows < 1 || frame.columns < 1 ||
      frame.cells.size() != static_cast<std::size_t>(frame.rows * frame.columns)) {
    throw Failure(FailureKind::Internal, "present frame");
  }
  // Kept for the full redraw after a resize or a continue.
  lastCells_.assign(frame.cells.begin(), frame.cells.end());
  lastFrame_ = frame;
  lastFrame_.cells = lastCells_;
  presented_ = true;
  writeAll(renderer_->render(lastCells_, frame.cursor, size()));
}

void Terminal::bell() {
  if (!restored_) writeAll(std::string_view(&kBell, 1));
}

ReadResult Terminal::read(std::string& bytesOut, std::optional<std::chrono::milliseconds> timeout) {
  if (!queued_.empty()) {
    bytesOut += queued_;
    queued_.clear();
    return ReadResult::Bytes;
  }
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (timeout) deadline = std::chrono::steady_clock::now() + *timeout;
  return waitAndRead(bytesOut, deadline);
}

ReadResult Terminal::waitForInput(int descriptor) {
  for (;;) {
    if (pendingTerminationSignal() != 0) return ReadResult::Signal;
    pollfd fds[2] = {{descriptor, POLLIN, 0}, {shared.wakeRead, POLLIN, 0}};
    const int ready = retryOnInterrupt([&] { return ::poll(fds, 2, -1); });
    if (ready < 0) throw Failure(FailureKind::ReadWriteError, "wait for input");
    if (ready > 0 && fds[1].revents != 0) handleWakeUps();
    if (pendingTerminationSignal() != 0) return ReadResult::Signal;
    if (ready > 0 && fds[0].revents != 0) return ReadResult::Bytes;
  }
}

int Terminal::pendingSignal() const { return pendingTerminationSignal(); }

ReadResult Terminal::waitAndRead(std::string& bytesOut,
                                 std::optional<std::chrono::steady_clock::time_point> deadline) {
  for (;;) {
    if (pendingTerminationSignal() != 0) return ReadResult::Signal;
    pollfd fds[2] = {{fd_, POLLIN, 0}, {shared.wakeRead, POLLIN, 0}};
    // Interrupted, the wait goes on for what is left of it; a signal that
    // ends the program has written to the wake-up pipe by then.
    const int ready = retryOnInterrupt([&] { return ::poll(fds, 2, millisecondsUntil(deadline)); });
    if (ready < 0) throw Failure(FailureKind::ReadWriteError, "wait for keys");
    if (ready > 0 && fds[1].revents != 0) handleWakeUps();
    if (pendingTerminationSignal() != 0) return ReadResult::Signal;
    if (ready > 0 && fds[0].revents != 0) {
      char buffer[256];
      const ssize_t n = retryOnInterrupt([&] { return ::read(fd_, buffer, sizeof buffer); });
      if (n > 0) {
        bytesOut.append(buffer, static_cast<std::size_t>(n));
        return ReadResult::Bytes;
      }
      if (n < 0 && errno == EAGAIN) continue;
      hangUp();
      return ReadResult::Signal;
    }
    if (deadline && std::chrono::steady_clock::now() >= *deadline) return ReadResult::Timeout;
  }
}

void Terminal::handleWakeUps() {
  char reasons[64];
  bool repaint = false;
  ssize_t n;
  while ((n = retryOnInterrupt([&] { return ::read(shared.wakeRead, reasons, sizeof reasons); })) >
         0) {
    for (ssize_t i = 0; i < n; ++i) repaint = repaint || reasons[i] == kWakeRepaint;
  }
  if (repaint && presented_ && !restored_) {
    renderer_->invalidate();
    writeAll(renderer_->render(lastCells_, lastFrame_.cursor, size()));
  }
}

CursorQuery Terminal::queryCursorPosition() {
  if (restored_ || hungUp_) return {};
  writeAll(kQueryPosition);
  const auto deadline = std::chrono::steady_clock::now() + kQueryTimeout;
  std::string received;
  TerminalReplies replies;
  while (waitAndRead(received, deadline) == ReadResult::Bytes) {
    replies = scanTerminalReplies(received);
    if (replies.deviceAttributesSeen) break;
  }
  replies = scanTerminalReplies(received);
  queued_ += replies.otherBytes;
  queued_ += replies.incomplete;
  return {replies.position, !replies.position && !replies.deviceAttributesSeen};
}

ScreenSize Terminal::size() const {
  winsize window{};
  ScreenSize result;
  if (retryOnInterrupt([&] { return ::ioctl(fd_, TIOCGWINSZ, &window); }) == 0) {
    if (window.ws_row > 0) result.rows = window.ws_row;
    if (window.ws_col > 0) result.columns = window.ws_col;
  }
  return result;
}

void Terminal::writeAll(std::string_view bytes) {
  if (!hungUp_ && !peltaro::writeAll(fd_, bytes).complete()) hangUp();
}

// A terminal that has gone away takes no more output; the program hears of
// it as a HUP and ends through its normal path.
void Terminal::hangUp() {
  hungUp_ = true;
  recordTerminationSignal(SIGHUP);
}

}  // namespace peltaro
