// The built program on a pseudo-terminal that never answers a query, as
// `script`, a serial line or some remote clients are: the update run asks
// nothing, and an answer that comes after the dialogue stopped waiting for it
// is recognised as one and never taken for a key.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/faults/fault_run.h"
#include "tests/harness/recorded_command.h"
#include "tests/harness/screen_texts.h"
#include "tests/harness/temp_dir.h"

namespace peltaro {
namespace {

using harness::TempDir;
using std::chrono::milliseconds;

constexpr milliseconds kWait{15000};

// The program on a terminal of its own that records what it is sent and
// answers nothing.
class SilentTerminal {
 public:
  SilentTerminal(const std::filesystem::path& directory, const char* argument) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (::chdir(directory.c_str()) != 0) ::_exit(127);
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("LC_ALL", std::string(harness::kTestLocale).c_str(), 1);
      ::execl(PELTARO_BINARY, "peltaro", argument, static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~SilentTerminal() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  SilentTerminal(const SilentTerminal&) = delete;
  SilentTerminal& operator=(const SilentTerminal&) = delete;

  bool started() const { return pid_ > 0; }
  void end(int signal) { ::kill(pid_, signal); }
  const std::string& output() const { return output_; }

  void type(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads what the program sends until `text` has come after `from`.
  testing::AssertionResult waitFor(std::string_view text, std::size_t from = 0) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (output_.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !readSome(10)) {
        return testing::AssertionFailure() << "never sent: " << text;
      }
    }
    return testing::AssertionSuccess();
  }

  // Waits for the program to end, killing it after kWait; its wait status.
  int wait() {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > deadline) ::kill(pid_, SIGKILL);
      readSome(10);
    }
    ended_ = true;
    while (hasInput() && readSome(0)) {
    }
    return status;
  }

 private:
  bool hasInput() const {
    pollfd fd{master_, POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0;
  }

  // False once the program's side is closed.
  bool readSome(int waitMs) {
    pollfd fd{master_, POLLIN, 0};
    if (::poll(&fd, 1, waitMs) <= 0) return true;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string output_;
};

constexpr std::string_view kCursorQuery = "\x1b[6n";

TEST(SilentTerminal, TheUpdateRunAsksNothing) {
  TempDir dir;
  harness::writeFile(dir / "USERS.DAT", faults::usersBefore());
  harness::writeFile(dir / "PELTARO.CFG", faults::kDialogueSettings);
  SilentTerminal terminal(dir.path(), "");
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.waitFor(harness::kAllDone));
  const int status = terminal.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(terminal.output().find(kCursorQuery), std::string::npos);
  EXPECT_EQ(harness::readFile(dir / "USERS.DAT"), faults::usersAfter());
}

// The dialogue asks once; the answer comes only after it has gone on, in a
// field or at the question. In a field, ESC[1;2R read as a key would be
// Shift+F3, refused with the bell; at the question ESC[1;1R would be F3, a
// key that is not "N" and so would save.
TEST(SilentTerminal, ALateAnswerIsNoKey) {
  const std::string lateAnswer[] = {"\x1b[1;2R\x1b[?1;2c", "\x1b[1;1R\x1b[?1;2c"};
  for (const bool atTheQuestion : {false, true}) {
    SCOPED_TRACE(atTheQuestion ? "at the question" : "in a field");
    TempDir dir;
    harness::writeFile(dir / "USERS.DAT", "");
    SilentTerminal terminal(dir.path(), "CONFIG");
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitFor(kCursorQuery));
    ASSERT_TRUE(terminal.waitFor("USERS.DAT file"));
    if (!atTheQuestion) terminal.type(lateAnswer[0]);
    for (const char* field : {"users.dat\r", "guest\r", "60\r", "100\r", "pw\r"}) {
      terminal.type(field);
    }
    ASSERT_TRUE(terminal.waitFor(harness::kQuestion));
    if (atTheQuestion) terminal.type(lateAnswer[1]);
    // Declined, the dialogue starts over and shows the cursor in its first
    // field; TERM ends it there.
    const std::size_t declined = terminal.output().size();
    terminal.type("n");
    ASSERT_TRUE(terminal.waitFor("\x1b[?25h", declined));
    terminal.end(SIGTERM);
    const int status = terminal.wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(terminal.output().find(kCursorQuery, terminal.output().find(kCursorQuery) + 1),
              std::string::npos)
        << "asked more than once";
    EXPECT_EQ(terminal.output().find('\a'), std::string::npos) << "a bell rang";
    EXPECT_FALSE(std::filesystem::exists(dir / "PELTARO.CFG"));
  }
}

}  // namespace
}  // namespace peltaro
