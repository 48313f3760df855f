#include "terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "console/control_codes.h"
#include "platform/failure.h"
#include "platform/system_call.h"
#include "platform/termination.h"
#include "terminal/frame_fit.h"
#include "terminal/terminal_signals.h"

namespace peltaro {
namespace {

constexpr const char* kTerminalPath = "/dev/tty";
constexpr std::string_view kQueryPosition = "\x1b[6n\x1b[c";

// A failure to set the terminal up: which call failed, and why.
[[noreturn]] void failSetUp(const char* call, int error) {
  throw Failure(error == ENOMEM ? FailureKind::OutOfMemory : FailureKind::AccessError,
                std::string(call) + ": " + errorText(error), kTerminalPath);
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

// Holds back a stop and a continue while the terminal's modes and the flag
// that tells the handlers to undo them change: a stop between the two would
// leave the stopped job's terminal raw, or a continue set it raw again after
// it was given back.
class StopsHeld {
 public:
  StopsHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTSTP);
    sigaddset(&held, SIGCONT);
    ::pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~StopsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  StopsHeld(const StopsHeld&) = delete;
  StopsHeld& operator=(const StopsHeld&) = delete;

 private:
  sigset_t before_{};
};

}  // namespace

bool hasControllingTerminal() {
  const int fd =
      retryOnInterrupt([] { return ::open(kTerminalPath, O_RDONLY | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The system tells a terminal's session only to a process whose controlling
// terminal it is.
bool isControllingTerminal(int descriptor) {
  return ::isatty(descriptor) != 0 && ::tcgetsid(descriptor) == ::getsid(0);
}

std::unique_ptr<Terminal> Terminal::open(const TerminalProfile& profile, KeySource keys,
                                         Takeover takeover) {
  const int fd =
      retryOnInterrupt([] { return ::open(kTerminalPath, O_RDWR | O_CLOEXEC | O_NOCTTY); });
  if (fd < 0) {
    if (meansNoTerminal(errno)) return nullptr;
    failSetUp("open", errno);
  }
  // A terminal that has hung up has no foreground process group either.
  if (takeover == Takeover::FromForeground && ::tcgetpgrp(fd) != ::getpgrp()) {
    ::close(fd);
    return nullptr;
  }
  try {
    termios saved{};
    if (retryOnInterrupt([&] { return ::tcgetattr(fd, &saved); }) != 0) {
      failSetUp("tcgetattr", errno);
    }
    return std::unique_ptr<Terminal>(new Terminal(fd, saved, profile, keys));
  } catch (...) {
    ::close(fd);
    throw;
  }
}

// Sets up in an order that lets a failure undo every step before it: the
// caller closes the terminal's descriptor when this throws.
Terminal::Terminal(int fd, const termios& saved, const TerminalProfile& profile, KeySource keys)
    : options_(profile.renderer), keyModes_(profile.keyModes), keys_(keys) {
  options_.characters = profile.characters ? *profile.characters : localeCharacterSet();
  signalSafe_.fd = fd;
  signalSafe_.saved = saved;
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) failSetUp("pipe2", errno);
  wakeRead_ = wake[0];
  signalSafe_.wakeWrite = wake[1];
  try {
    const std::string exit = Renderer({1, 1}, options_).exitSequence() + std::string(keyModes_);
    signalSafe_.exitLength = std::min(exit.size(), signalSafe_.exitBytes.size());
    std::memcpy(signalSafe_.exitBytes.data(), exit.data(), signalSafe_.exitLength);
    clearTerminationSignal();
    signals_.emplace(signalSafe_);
    enterRawMode();
    writeAll(keyModes_);
  } catch (...) {
    {
      const StopsHeld held;
      retryOnInterrupt([&] { return ::tcsetattr(fd, TCSANOW, &saved); });
      signalSafe_.rawActive = 0;
    }
    signals_.reset();
    ::close(wake[0]);
    ::close(wake[1]);
    throw;
  }
}

Terminal::~Terminal() {
  restore();
  signals_.reset();
  ::close(wakeRead_);
  ::close(signalSafe_.wakeWrite);
  ::close(signalSafe_.fd);
}

// The one place that sets the terminal's modes.
void Terminal::enterRawMode() {
  termios raw = signalSafe_.saved;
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
  signalSafe_.raw = raw;
  {
    const StopsHeld held;
    // TCSANOW keeps keys typed ahead, which TCSAFLUSH would throw away.
    if (retryOnInterrupt([&] { return ::tcsetattr(signalSafe_.fd, TCSANOW, &raw); }) != 0) {
      failSetUp("tcsetattr", errno);
    }
    signalSafe_.rawActive = 1;
  }
  // The bytes waiting now were typed under the old mode, which turned Enter
  // (CR) into LF; read from here they must still be Enter.
  int waiting = 0;
  if (keys_ == KeySource::Terminal && (signalSafe_.saved.c_iflag & ICRNL) != 0 &&
      (signalSafe_.saved.c_iflag & IGNCR) == 0 &&
      retryOnInterrupt([&] { return ::ioctl(signalSafe_.fd, FIONREAD, &waiting); }) == 0) {
    typedBeforeRaw_ = static_cast<std::size_t>(std::max(waiting, 0));
  }
}

void Terminal::restore(TypeAhead typeAhead) {
  if (restored_) return;
  if (!hungUp_) drawHeldFrame();
  restored_ = true;
  if (!hungUp_) {
    writeAll(std::string_view(signalSafe_.exitBytes.data(), signalSafe_.exitLength));
  }
  if (typeAhead == TypeAhead::Discard) {
    retryOnInterrupt([&] { return ::tcflush(signalSafe_.fd, TCIFLUSH); });
  }
  const StopsHeld held;
  retryOnInterrupt([&] { return ::tcsetattr(signalSafe_.fd, TCSANOW, &signalSafe_.saved); });
  signalSafe_.rawActive = 0;
}

void Terminal::present(const Frame& frame) {
  if (restored_) return;
  if (frame.rows < 1 || frame.columns < 1 ||
      frame.cells.size() !=
          static_cast<std::size_t>(frame.rows) * static_cast<std::size_t>(frame.columns)) {
    throw Failure(FailureKind::Internal, "present frame");
  }
  // Kept for the full redraw after a resize or a continue.
  lastCells_.assign(frame.cells.begin(), frame.cells.end());
  lastFrame_ = frame;
  lastFrame_.cells = lastCells_;
  presented_ = true;
  // A resize or a continue that came while nothing waited for a key is
  // drawn now, the whole frame: what ran meanwhile may have written over it.
  if (takeRepaintRequest()) forgetWhatIsShown();
  draw(FrameHold::IfOnlyTheCursorHides);
}

void Terminal::drawHeldFrame() {
  if (frameHeld_) draw();
}

// A terminal too small for a form would show only the part that fits, boxes
// the operator types into included; it gets a notice instead, once for each
// size, until it is large enough. Printed lines show what fits.
void Terminal::draw(FrameHold hold) {
  frameHeld_ = false;
  const ScreenSize terminal = size();
  const ScreenSize frame{lastFrame_.rows, lastFrame_.columns};
  const FrameFit fit =
      fitFrame(frame, lastFrame_.rowsInUse, lastFrame_.layout, lastFrame_.cursor.row, terminal);
  if (fit.notice) {
    if (noticeShownFor_ != terminal) {
      writeAll(Renderer::sizeNotice({std::min(lastFrame_.rowsInUse, frame.rows), frame.columns},
                                    terminal));
      if (renderer_) renderer_->invalidate();
      noticeShownFor_ = terminal;
    }
    return;
  }
  noticeShownFor_.reset();
  // The rows above the first shown are left out of the grid, so the
  // renderer draws the frame's rows from there at the terminal's top.
  const int above = fit.firstRow - 1;
  const ScreenSize grid{frame.rows - above, frame.columns};
  if (!renderer_ || renderer_->grid() != grid) renderer_.emplace(grid, options_);
  CursorState cursor = lastFrame_.cursor;
  cursor.row -= above;
  const auto cells =
      std::span<const Cell>(lastCells_)
          .subspan(static_cast<std::size_t>(above) * static_cast<std::size_t>(frame.columns));
  // A frame that only hides the cursor somewhere else, as at the end of a
  // line on the way to the next field, is held back until the program waits
  // for input, sounds the bell or ends: the frame after it then takes the
  // cursor straight to its place, still shown.
  if (hold == FrameHold::IfOnlyTheCursorHides && cursor.shape == CursorShape::Hidden &&
      renderer_->shows(cells, terminal)) {
    frameHeld_ = true;
    return;
  }
  writeFrame(renderer_->render(cells, cursor, terminal));
}

void Terminal::writeFrame(std::string_view bytes) {
  // A stop or a crash in the middle closes the update the frame began.
  signalSafe_.updateOpen = bytes.starts_with(kBeginSynchronizedUpdate) ? 1 : 0;
  writeAll(bytes);
  signalSafe_.updateOpen = 0;
}

void Terminal::bell() {
  if (restored_) return;
  drawHeldFrame();
  const auto bell = static_cast<char>(kBell);
  writeAll(std::string_view(&bell, 1));
}

ReadResult Terminal::read(std::string& bytesOut, std::optional<std::chrono::milliseconds> timeout) {
  drawHeldFrame();
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (timeout) deadline = std::chrono::steady_clock::now() + *timeout;
  return waitAndRead(bytesOut, deadline);
}

ReadResult Terminal::waitForInput(int descriptor) {
  drawHeldFrame();
  return waitUntilReadable(descriptor, std::nullopt, "wait for input");
}

int Terminal::pendingSignal() const { return pendingTerminationSignal(); }

// Waits until `descriptor` has bytes or its end to read, handling the
// handlers' wake-ups (a repaint, an ending signal) meanwhile.
ReadResult Terminal::waitUntilReadable(
    int descriptor, std::optional<std::chrono::steady_clock::time_point> deadline,
    const char* operation) {
  for (;;) {
    if (pendingTerminationSignal() != 0) return ReadResult::Signal;
    pollfd fds[2] = {{descriptor, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    // Interrupted, the wait goes on for what is left of it; a signal that
    // ends the program has written to the wake-up pipe by then.
    const int ready = retryOnInterrupt([&] { return ::poll(fds, 2, millisecondsUntil(deadline)); });
    if (ready < 0) throw Failure(FailureKind::ReadWriteError, operation);
    if (ready > 0 && fds[1].revents != 0) handleWakeUps();
    if (pendingTerminationSignal() != 0) return ReadResult::Signal;
    if (ready > 0 && fds[0].revents != 0) return ReadResult::Bytes;
    if (deadline && std::chrono::steady_clock::now() >= *deadline) return ReadResult::Timeout;
  }
}

ReadResult Terminal::waitAndRead(std::string& bytesOut,
                                 std::optional<std::chrono::steady_clock::time_point> deadline) {
  for (;;) {
    const ReadResult ready = waitUntilReadable(signalSafe_.fd, deadline, "wait for keys");
    if (ready != ReadResult::Bytes) return ready;
    char buffer[256];
    const ssize_t n =
        retryOnInterrupt([&] { return ::read(signalSafe_.fd, buffer, sizeof buffer); });
    if (n > 0) {
      const auto got = static_cast<std::size_t>(n);
      const std::size_t typedBefore = std::min(got, typedBeforeRaw_);
      std::replace(buffer, buffer + typedBefore, '\n', '\r');
      typedBeforeRaw_ -= typedBefore;
      bytesOut.append(buffer, got);
      return ReadResult::Bytes;
    }
    if (n < 0 && errno == EAGAIN) continue;
    hangUp();
    return ReadResult::Signal;
  }
}

bool Terminal::takeRepaintRequest() {
  char reasons[64];
  bool repaint = false;
  ssize_t n;
  while ((n = retryOnInterrupt([&] { return ::read(wakeRead_, reasons, sizeof reasons); })) > 0) {
    for (ssize_t i = 0; i < n; ++i) repaint = repaint || reasons[i] == kWakeRepaint;
  }
  return repaint;
}

void Terminal::handleWakeUps() {
  if (takeRepaintRequest() && !restored_) {
    forgetWhatIsShown();
    if (presented_) draw();
  }
}

// After a stop, whatever ran meanwhile may have changed the key modes and
// written over the screen.
void Terminal::forgetWhatIsShown() {
  writeAll(keyModes_);
  if (renderer_) renderer_->invalidate();
  noticeShownFor_.reset();
}

bool Terminal::askCursorPosition() {
  if (restored_ || hungUp_) return false;
  drawHeldFrame();
  writeAll(kQueryPosition);
  return !hungUp_;
}

ScreenSize Terminal::size() const {
  winsize window{};
  ScreenSize result;
  if (retryOnInterrupt([&] { return ::ioctl(signalSafe_.fd, TIOCGWINSZ, &window); }) == 0) {
    if (window.ws_row > 0) result.rows = window.ws_row;
    if (window.ws_col > 0) result.columns = window.ws_col;
  }
  return result;
}

void Terminal::writeAll(std::string_view bytes) {
  if (!hungUp_ && !peltaro::writeAll(signalSafe_.fd, bytes).complete()) hangUp();
}

// A terminal that has gone away takes no more output; the program hears of
// it as a HUP and ends through its normal path. Where the parent has HUP
// ignored, the ending is no death by HUP, which the kernel's own hang-up
// would not have brought either.
void Terminal::hangUp() {
  hungUp_ = true;
  struct sigaction hangUpAction {};
  const bool hupIgnored =
      ::sigaction(SIGHUP, nullptr, &hangUpAction) == 0 && hangUpAction.sa_handler == SIG_IGN;
  recordTerminationSignal(hupIgnored ? kTerminalGone : SIGHUP);
}

}  // namespace peltaro
