#include "terminal/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/termination.h"
#include "terminal/interrupt_key.h"
#include "terminal/terminal_device.h"
#include "tests/harness/polling.h"
#include "tests/harness/process_state.h"

namespace peltaro {
namespace {

using std::chrono::milliseconds;

// A child process whose controlling terminal is a fresh pseudo-terminal, and
// the parent's view of it: the master side and the terminal's settings.
class PtyChild {
 public:
  // Runs `body` in the child; its return value is the child's exit code.
  explicit PtyChild(const std::function<int()>& body) {
    winsize window{};
    window.ws_row = 25;
    window.ws_col = 80;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &window) != 0) return;
    ::tcgetattr(slave_, &before_);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(master_);
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
      ::close(slave_);
      ::setenv("TERM", "xterm", 1);
      ::setenv("LC_ALL", "C.UTF-8", 1);
      ::unsetenv("COLORTERM");
      ::unsetenv("TMUX");
      ::_exit(body());
    }
  }
  ~PtyChild() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }

  // Sets the terminal's size; the system sends WINCH to the child.
  void resize(const winsize& window) { ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &window), 0); }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }
  void clearOutput() { output_.clear(); }
  void type(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads what the child sends until `text` has come, for at most 5 seconds.
  bool waitFor(std::string_view text) {
    for (int i = 0; i < 500 && output_.find(text) == std::string::npos; ++i) drain(10);
    return output_.find(text) != std::string::npos;
  }

  // Waits for the child to end and returns its wait status.
  int wait() {
    int status = 0;
    for (;;) {
      drain(10);
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) break;
    }
    exited_ = true;
    drain(50);
    return status;
  }

  // Whether the terminal's settings now equal those it had before the child.
  bool settingsAsBefore() const {
    termios now{};
    ::tcgetattr(slave_, &now);
    return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag &&
           now.c_cflag == before_.c_cflag && now.c_lflag == before_.c_lflag &&
           std::equal(std::begin(now.c_cc), std::end(now.c_cc), std::begin(before_.c_cc));
  }

  termios settings() const {
    termios now{};
    ::tcgetattr(slave_, &now);
    return now;
  }

  // Reads what the child sends, waiting `waitMs` for the first bytes.
  void drain(int waitMs) {
    pollfd fd{master_, POLLIN, 0};
    while (::poll(&fd, 1, waitMs) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      output_.append(buffer, static_cast<std::size_t>(n));
      waitMs = 0;
    }
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  termios before_{};
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string output_;
};

// Cursor keys normal, keypad numeric: sent at the start and again at the end.
const std::string kKeyModes = "\x1b[?1l\x1b>";
const std::string kExitSequence = "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h" + kKeyModes;

// Whether every synchronized-update end in `out` closes a begin, and no
// begin is left open.
bool updatesPair(std::string_view out) {
  int open = 0;
  for (std::size_t at = out.find("\x1b[?2026"); at != std::string_view::npos;
       at = out.find("\x1b[?2026", at + 1)) {
    const char mode = at + 7 < out.size() ? out[at + 7] : '?';
    if (mode == 'h' && open++ != 0) return false;
    if (mode == 'l' && open-- != 1) return false;
  }
  return open == 0;
}

// The frame the children show: "Hi" and an escape byte, drawn as its glyph.
void presentGreeting(Terminal& terminal) {
  static const Cell cells[] = {{'H', 0x1E}, {'i', 0x1E}, {0x1B, 0x1E}};
  terminal.present({cells, 1, 3, {1, 3, CursorShape::Overwrite}});
}
constexpr std::string_view kGreeting = "Hi←";

// Exit codes of the children: 0 is success, anything else names the step
// that went wrong.
enum ChildResult { kOk = 0, kNoTerminal = 2, kWrongRead = 3, kWrongSignal = 4, kWrongReply = 5 };

// Waits for `child` to end, which it must do by exiting with kOk.
void expectExitsOk(PtyChild& child) {
  const int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kOk);
}

TEST(TerminalTest, PresentsInRawModeAndRestoresTheSettings) {
  PtyChild child([] {
    auto terminal = Terminal::open();
    if (!terminal) return kNoTerminal;
    presentGreeting(*terminal);
    std::string typed;
    if (terminal->read(typed, milliseconds(5000)) != ReadResult::Bytes || typed != "q\r") {
      return kWrongRead;
    }
    terminal.reset();
    return kOk;
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitFor(kGreeting)) << child.output();
  const termios raw = child.settings();
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (BRKINT | ICRNL | INPCK | ISTRIP | IXON), 0u);
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
  child.type("q\r");
  ASSERT_NO_FATAL_FAILURE(expectExitsOk(child));
  EXPECT_TRUE(child.settingsAsBefore());
  const std::string& out = child.output();
  EXPECT_TRUE(out.starts_with(kKeyModes)) << out;
  EXPECT_NE(out.find("\x1b[H\x1b[0;38;5;227;48;5;19mHi←\b"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with(kExitSequence)) << out;
}

// Glyphs go in the profile's own set where it names one, and where it leaves
// the set to the locale, in the locale's (UTF-8 in the child), looked up as
// the terminal opens.
TEST(TerminalTest, GlyphsGoInTheProfilesSetOrElseInTheLocales) {
  const struct {
    std::optional<CharacterSet> set;
    std::string_view sent;
  } cases[] = {{CharacterSet::Latin1, "\xE9!"}, {std::nullopt, "\xC3\xA9!"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    PtyChild child([&] {
      auto terminal =
          Terminal::open(terminalProfile({"xterm", "", Multiplexer::None, c.set}));
      if (!terminal) return kNoTerminal;
      static const Cell cells[] = {{0x82, 7}, {'!', 7}};
      terminal->present({cells, 1, 2, {1, 2, CursorShape::Hidden}});
      terminal.reset();
      return kOk;
    });
    ASSERT_TRUE(child.started());
    ASSERT_NO_FATAL_FAILURE(expectExitsOk(child));
    EXPECT_NE(child.output().find(c.sent), std::string::npos) << child.output();
  }
}

// A frame that only hides the cursor elsewhere (a line's end on the way to
// the next field) is drawn with the next frame, whose cursor then goes
// straight to its place, still shown; one left over is drawn at the end.
TEST(TerminalTest, AFrameThatOnlyHidesTheCursorIsDrawnWithTheNext) {
  PtyChild child([] {
    auto terminal = Terminal::open();
    if (!terminal) return kNoTerminal;
    presentGreeting(*terminal);
    static const Cell cells[] = {{'H', 0x1E}, {'i', 0x1E}, {0x1B, 0x1E}};
    terminal->present({cells, 1, 3, {1, 1, CursorShape::Hidden}});
    terminal->present({cells, 1, 3, {1, 2, CursorShape::Overwrite}});
    terminal->present({cells, 1, 3, {1, 1, CursorShape::Hidden}});
    terminal.reset();
    return kOk;
  });
  ASSERT_TRUE(child.started());
  ASSERT_NO_FATAL_FAILURE(expectExitsOk(child));
  const std::string& out = child.output();
  const std::size_t greeting = out.find(kGreeting);
  ASSERT_NE(greeting, std::string::npos) << out;
  EXPECT_EQ(out.substr(greeting + kGreeting.size()),
            "\b\x1b[4 q\x1b[?25h"  // the greeting's cursor, in column 3
            "\b"                   // the second frame held, the third's move
            "\b\x1b[?25l" +        // the last frame, drawn at the end
                kExitSequence)
      << out;
}

// Frames drawn whole are wrapped in a synchronized update; the end of the
// program adds no end of its own to one.
TEST(TerminalTest, SynchronizedUpdatesPairExactly) {
  PtyChild child([] {
    auto terminal = Terminal::open();
    if (!terminal) return kNoTerminal;
    static const Cell first[] = {{'a', 7}, {' ', 7}, {' ', 7}, {'b', 7}};
    static const Cell second[] = {{'c', 7}, {' ', 7}, {' ', 7}, {'d', 7}};
    terminal->present({first, 2, 2, {1, 1, CursorShape::Hidden}});
    terminal->present({second, 2, 2, {1, 1, CursorShape::Hidden}});
    terminal.reset();
    return kOk;
  });
  ASSERT_TRUE(child.started());
  ASSERT_NO_FATAL_FAILURE(expectExitsOk(child));
  const std::string& out = child.output();
  EXPECT_NE(out.find("\x1b[?2026h"), std::string::npos) << out;
  EXPECT_TRUE(updatesPair(out)) << out;
  EXPECT_TRUE(out.ends_with(kExitSequence)) << out;
}

TEST(TerminalTest, TerminationSignalEndsTheWaitAndCrashesRestore) {
  struct Case {
    int signal;
    bool ends;  // the child reads on and exits, rather than dying of it
  } const cases[] = {{SIGTERM, true}, {SIGHUP, true}, {SIGSEGV, false}, {SIGABRT, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    PtyChild child([signal = c.signal] {
      auto terminal = Terminal::open();
      if (!terminal) return kNoTerminal;
      presentGreeting(*terminal);
      std::string typed;
      if (terminal->read(typed, std::nullopt) != ReadResult::Signal) return kWrongRead;
      if (terminal->pendingSignal() != signal) return kWrongSignal;
      return kOk;
    });
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitFor(kGreeting)) << child.output();
    ::kill(child.pid(), c.signal);
    const int status = child.wait();
    if (c.ends) {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), kOk);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), c.signal);
    }
    EXPECT_TRUE(child.settingsAsBefore());
    EXPECT_TRUE(child.output().ends_with(kExitSequence)) << child.output();
  }
}

TEST(TerminalTest, ResizeAndStopRedrawTheWholeFrame) {
  PtyChild child([] {
    auto terminal = Terminal::open();
    if (!terminal) return kNoTerminal;
    presentGreeting(*terminal);
    std::string typed;
    if (terminal->read(typed, milliseconds(5000)) != ReadResult::Bytes) return kWrongRead;
    return kOk;
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitFor(kGreeting)) << child.output();
  child.clearOutput();
  winsize window{};
  window.ws_row = 30;
  window.ws_col = 100;
  child.resize(window);
  EXPECT_TRUE(child.waitFor(kGreeting)) << child.output();
  child.clearOutput();
  // The child's process group is orphaned, so the system does not stop it:
  // what shows is the terminal given back, then raw again and redrawn.
  ::kill(child.pid(), SIGTSTP);
  EXPECT_TRUE(child.waitFor(kExitSequence + kKeyModes + "\x1b[H")) << child.output();
  EXPECT_TRUE(child.waitFor(kGreeting)) << child.output();
  EXPECT_FALSE(child.settingsAsBefore());
  child.type("q");
  ASSERT_NO_FATAL_FAILURE(expectExitsOk(child));
  EXPECT_TRUE(child.settingsAsBefore());
}

// A resize or a continue that comes while nothing waits for a key (the
// update run writing its record) is drawn at the next frame, the whole frame,
// although its cells are those already shown.
TEST(TerminalTest, AResizeOrContinueBetweenWaitsRedrawsTheNextFrame) {
  for (const int signal : {SIGWINCH, SIGCONT}) {
    SCOPED_TRACE(signal);
    PtyChild child([signal] {
      auto terminal = Terminal::open();
      if (!terminal) return kNoTerminal;
      presentGreeting(*terminal);
      if (::raise(signal) != 0) return kWrongSignal;
      presentGreeting(*terminal);
      return kOk;
    });
    ASSERT_TRUE(child.started());
    ASSERT_NO_FATAL_FAILURE(expectExitsOk(child));
    const std::string& out = child.output();
    const std::size_t first = out.find(kGreeting);
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find(kGreeting, first + 1), std::string::npos) << out;
  }
}

// On a terminal in its own line editing, the INT its Ctrl-C sends ends a
// wait for input as the key; an INT from kill is the termination signal;
// a typed line is input.
TEST(InterruptKeyTest, TellsTheTerminalsCtrlCFromAKillAndFromInput) {
  const struct {
    const char* name;
    std::string_view typed;  // empty: the parent sends INT itself
    LineWait expected;
  } cases[] = {{"Ctrl-C", "\x03", LineWait::InterruptKey},
               {"kill -INT", "", LineWait::Signal},
               {"a line", "x\n", LineWait::Input}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyChild child([expected = c.expected] {
      const int tty = ::open("/dev/tty", O_RDWR);
      if (tty < 0 || ::dup2(tty, STDIN_FILENO) < 0) return kNoTerminal;
      InterruptKey key;
      if (::write(tty, "ready", 5) != 5) return kNoTerminal;
      const LineWait got = key.waitForInput(STDIN_FILENO);
      if (got != expected) return kWrongRead;
      if (got == LineWait::Signal && pendingTerminationSignal() != SIGINT) return kWrongSignal;
      return kOk;
    });
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitFor("ready")) << child.output();
    if (c.typed.empty()) {
      ::kill(child.pid(), SIGINT);
    } else {
      child.type(c.typed);
    }
    ASSERT_NO_FATAL_FAILURE(expectExitsOk(child));
  }
}

// A terminal smaller than a form gets one notice of the two sizes in its
// place; grown large enough, it gets the form.
TEST(TerminalTest, ASmallTerminalShowsTheSizeNoticeUntilItGrows) {
  PtyChild child([] {
    const int tty = ::open("/dev/tty", O_RDWR);
    winsize small{};
    small.ws_row = 10;
    small.ws_col = 40;
    if (tty < 0 || ::ioctl(tty, TIOCSWINSZ, &small) != 0) return kNoTerminal;
    ::close(tty);
    auto terminal = Terminal::open();
    if (!terminal) return kNoTerminal;
    static const Cell cells[2000] = {{'F', 7}};
    const Frame frame{cells, 25, 80, {1, 1, CursorShape::Hidden}, ScreenLayout::Form};
    terminal->present(frame);
    terminal->present(frame);
    std::string typed;
    if (terminal->read(typed, milliseconds(5000)) != ReadResult::Bytes) return kWrongRead;
    return kOk;
  });
  ASSERT_TRUE(child.started());
  const std::string notice = "Form needs 80x24; terminal is 40x10.";
  const std::string frameDrawn = "F\b";
  EXPECT_TRUE(child.waitFor(notice)) << child.output();
  // Shown once however often the frame is presented, and nothing of the frame.
  child.drain(200);
  EXPECT_EQ(child.output().find(notice), child.output().rfind(notice)) << child.output();
  EXPECT_EQ(child.output().find(frameDrawn), std::string::npos) << child.output();
  child.clearOutput();
  winsize big{};
  big.ws_row = 30;
  big.ws_col = 100;
  child.resize(big);
  EXPECT_TRUE(child.waitFor(frameDrawn)) << child.output();
  child.type("q");
  ASSERT_NO_FATAL_FAILURE(expectExitsOk(child));
}

// The device asks the terminal where its cursor is; keys typed before the
// answer are kept, and an answer too late for the query is no key.
TEST(TerminalTest, CursorQueryKeepsTypedKeysAndGivesUpWithoutAnswer) {
  PtyChild child([] {
    // The device draws and reads where standard input and output are the terminal.
    const int tty = ::open("/dev/tty", O_RDWR);
    if (tty < 0 || ::dup2(tty, STDIN_FILENO) < 0 || ::dup2(tty, STDOUT_FILENO) < 0) {
      return kNoTerminal;
    }
    TerminalDevice device(TerminalDevice::Interaction::Keys, terminalProfile({"xterm"}));
    if (device.startPosition() != std::pair{7, 12}) return kWrongReply;
    if (device.readKey(KeyRead::Poll) != Key::character('a') ||
        device.readKey(KeyRead::Poll) != Key::character('b')) {
      return kWrongRead;
    }
    if (device.startPosition()) return kWrongReply;
    device.writeOutput("gave up");
    // The late answer, Shift+F3's bytes, is dropped.
    return device.readKey(KeyRead::Wait) == Key::character('q') ? kOk : kWrongRead;
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitFor("\x1b[6n\x1b[c")) << child.output();
  child.type("ab\x1b[7;12R\x1b[?62;22c");
  child.clearOutput();
  ASSERT_TRUE(child.waitFor("gave up")) << child.output();
  child.type("\x1b[1;2Rq");
  ASSERT_NO_FATAL_FAILURE(expectExitsOk(child));
}

}  // namespace
}  // namespace peltaro

namespace peltaro {
namespace {

constexpr milliseconds kWait{15000};
constexpr milliseconds kPoll{1};

// While the terminal is open, its signals (a resize, a continue, a signal
// that ends the program) never fail a blocking call with EINTR: a read
// interrupted by them goes on and gets its byte.
TEST(TerminalTest, ItsSignalsInterruptNoCall) {
  for (const int signal : {SIGWINCH, SIGCONT, SIGUSR1}) {
    SCOPED_TRACE(signal);
    PtyChild child([signal] {
      auto terminal = Terminal::open();
      if (!terminal) return kNoTerminal;
      int pipe[2];
      if (::pipe(pipe) != 0) return kWrongRead;
      const pid_t reader = ::gettid();
      std::thread sender([&] {
        // Delivered to the reading thread, not to this one.
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, signal);
        ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        const auto inRead = [&] { return harness::sleepingIn(reader) == SYS_read; };
        const auto delivered = [&] {
          sigset_t pending;
          return ::sigpending(&pending) == 0 && !sigismember(&pending, signal);
        };
        // Sent once the read waits, and the byte written once the signal
        // has interrupted it: a read it failed has returned by then.
        if (harness::pollUntil(inRead, kWait, kPoll)) {
          ::kill(::getpid(), signal);
          harness::pollUntil(delivered, kWait, kPoll);
        }
        [[maybe_unused]] ssize_t ignored = ::write(pipe[1], "x", 1);
      });
      char byte = 0;
      const ssize_t got = ::read(pipe[0], &byte, 1);
      sender.join();
      return got == 1 ? kOk : kWrongRead;
    });
    ASSERT_TRUE(child.started());
    ASSERT_NO_FATAL_FAILURE(expectExitsOk(child));
  }
}

}  // namespace
}  // namespace peltaro
