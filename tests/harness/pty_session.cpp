/*
 * Forks a program onto the slave end of a new pseudo-terminal and plays the terminal at the master
 * end. The constructor returns once exec has succeeded; from then on a reader thread records what
 * arrives, answers the queries it finds and wakes waiting callers. mutex_ guards the record with
 * its counters and flags, while writeMutex_ keeps typed input and query replies from mixing. Once
 * the reader runs, the master is closed only after joining it, and the process group is signalled
 * only while its leader is unreaped, because the id may be reused afterwards.
 */
#include "tests/harness/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "tests/harness/polling.h"
#include "tests/harness/process_state.h"
#include "tests/harness/recorded_command.h"

extern char** environ;

namespace peltaro::harness {
namespace {

constexpr std::string_view kCursorQuery = "\x1b[6n";
constexpr std::array<std::string_view, 2> kAttributeQueries = {"\x1b[c", "\x1b[0c"};
// A query that starts this many bytes before the end of the output may still
// be incomplete and must be looked at again when more arrives.
constexpr std::size_t kLongestQuery = 4;
// After the program has ended, how long its last bytes may take to be read.
constexpr std::chrono::milliseconds kDrainTime{1000};
constexpr std::chrono::milliseconds kExitPollInterval{10};

// Takes errno as it stands, so it must be called before any cleanup that could overwrite it.
std::system_error systemError(const std::string& what) {
  return std::system_error(errno, std::generic_category(), what);
}

// Searches here because execve does not look at PATH. An empty element means the current
// directory: "/a::/b" tries /a/name, ./name and then /b/name.
std::string findProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string_view directories = path != nullptr ? path : "/usr/bin:/bin";
  while (true) {
    std::size_t colon = directories.find(':');
    std::string directory(directories.substr(0, colon));
    std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    directories.remove_prefix(colon + 1);
  }
  // The last access call may have left another error, such as EACCES.
  errno = ENOENT;
  throw systemError("cannot find " + name);
}

// The test's environment with TERM and the given variables put over it.
std::vector<std::string> environmentFor(const PtyOptions& options) {
  // UTF-8 unless the test chooses another locale, as on a terminal (recorded_command.h).
  std::vector<std::pair<std::string, std::string>> overrides = {{"TERM", options.term}};
  const bool localeChosen = std::any_of(options.environment.begin(), options.environment.end(),
                                        [](const auto& entry) { return entry.first == "LC_ALL"; });
  if (!localeChosen) overrides.emplace_back("LC_ALL", kTestLocale);
  overrides.insert(overrides.end(), options.environment.begin(), options.environment.end());
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    std::string_view name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& [overrideName, value] : overrides) replaced |= name == overrideName;
    if (!replaced) entries.emplace_back(text);
  }
  for (const auto& [name, value] : overrides) entries.push_back(name + "=" + value);
  return entries;
}

// The pointers refer to the strings' own storage, so the vector must stay alive and unchanged
// until exec. The closing null is how execve finds the end.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Expects a status from a waitpid without WUNTRACED, so a program that was not signalled has
// exited.
ExitStatus decode(int status) {
  if (WIFSIGNALED(status)) return {Ending::Signalled, WTERMSIG(status)};
  return {Ending::Exited, WEXITSTATUS(status)};
}

// Printable form of the output for failure messages.
std::string escaped(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (char c : bytes) {
    // A plain char may be negative from 0x80 up, which would give a negative index into kDigits.
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      text += c;
    } else {
      // ESC (0x1b) has the halves 1 and 11 and becomes \x1b. A backslash becomes \x5c, so an
      // escape cannot be confused with text the program really sent.
      text += {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 15]};
    }
  }
  return text;
}

// Runs in the child between fork and exec, so it uses only calls that are
// safe there; it reports a failure through `errorPipe` and never returns.
[[noreturn]] void startChild(int slave, int errorPipe, const char* directory, const char* program,
                             char* const* argv, char* const* envp) {
  // Blocked and ignored signals survive exec, so the test's own settings would otherwise reach the
  // program. The loop ignores failures because SIGKILL and SIGSTOP cannot be changed.
  sigset_t all;
  sigemptyset(&all);
  sigprocmask(SIG_SETMASK, &all, nullptr);
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &defaults, nullptr);
  // setsid comes first: only a session leader can take a controlling terminal, and it also makes
  // the pid the group id that kill(-pid_) relies on. The chain stops at the first failure, leaving
  // its errno for the report.
  bool ready = setsid() >= 0 && ioctl(slave, TIOCSCTTY, 0) == 0 && dup2(slave, STDIN_FILENO) >= 0 &&
               dup2(slave, STDOUT_FILENO) >= 0 && dup2(slave, STDERR_FILENO) >= 0 &&
               (directory == nullptr || chdir(directory) == 0);
  if (ready) {
    // A slave numbered 0 to 2 is itself one of the standard streams and must stay open.
    if (slave > STDERR_FILENO) close(slave);
    execve(program, argv, envp);
  }
  int error = errno;
  ssize_t ignored = ::write(errorPipe, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

}  // namespace

PtySession::PtySession(PtyOptions options) : options_(std::move(options)) {
  if (options_.argv.empty()) throw std::invalid_argument("PtySession needs a program");
  // All strings and arrays are built before the fork, because allocating in the child could hang
  // on a lock held by another thread of the test.
  std::string program = findProgram(options_.argv.front());
  std::vector<std::string> arguments = options_.argv;
  std::vector<char*> argv = pointersTo(arguments);
  std::vector<std::string> environment = environmentFor(options_);
  std::vector<char*> envp = pointersTo(environment);
  std::string directory = options_.workingDirectory.string();

  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) throw systemError("openpty");
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options_.rows);
  size.ws_col = static_cast<unsigned short>(options_.columns);
  int errorPipe[2];
  int wakePipe[2];
  // Without close-on-exec the program would inherit the master end, and hangUp would not close the
  // last copy. The size is set before the fork so that the program sees it from its first query.
  if (fcntl(master_, F_SETFD, FD_CLOEXEC) != 0 || ioctl(slave, TIOCSWINSZ, &size) != 0 ||
      pipe2(errorPipe, O_CLOEXEC) != 0) {
    std::system_error error = systemError("setting up the terminal");
    close(slave);
    close(master_);
    throw error;
  }
  if (pipe2(wakePipe, O_CLOEXEC) != 0) {
    std::system_error error = systemError("pipe");
    close(slave);
    close(master_);
    close(errorPipe[0]);
    close(errorPipe[1]);
    throw error;
  }
  wakeRead_ = wakePipe[0];
  wakeWrite_ = wakePipe[1];

  pid_ = fork();
  if (pid_ == 0) {
    startChild(slave, errorPipe[1], directory.empty() ? nullptr : directory.c_str(),
               program.c_str(), argv.data(), envp.data());
  }
  // Saved now because the close calls below may change errno.
  int forkError = errno;
  // The parent must not hold the program's side open, or the end of the
  // program would never show as the terminal closing.
  close(slave);
  // While the parent held this end, the read below would never see the end of the pipe.
  close(errorPipe[1]);
  int childError = 0;
  // Blocks until exec closes the child's end, giving 0 bytes, or the child sends its errno, giving
  // a whole int.
  ssize_t got = pid_ < 0 ? 0 : read(errorPipe[0], &childError, sizeof childError);
  close(errorPipe[0]);
  if (pid_ < 0 || got == static_cast<ssize_t>(sizeof childError)) {
    // The destructor does not run when a constructor throws, so the failed child is reaped and the
    // descriptors are closed here.
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    close(master_);
    close(wakeRead_);
    close(wakeWrite_);
    errno = pid_ < 0 ? forkError : childError;
    throw systemError("cannot start " + options_.argv.front());
  }
  // Started last, since a throw with a joinable thread member would end the test process.
  reader_ = std::thread([this] { readLoop(); });
}

PtySession::~PtySession() {
  if (!reaped_) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  stopReading();
  if (master_ >= 0) close(master_);
  close(wakeRead_);
  close(wakeWrite_);
}

// The byte makes the reader's poll return. After the join the thread is no longer joinable, so a
// second call does nothing.
void PtySession::stopReading() {
  if (!reader_.joinable()) return;
  char wake = 0;
  ssize_t ignored = ::write(wakeWrite_, &wake, 1);
  (void)ignored;
  reader_.join();
}

void PtySession::hangUp() {
  stopReading();
  {
    std::lock_guard lock(writeMutex_);
    close(master_);
    master_ = -1;
  }
  {
    // A reader stopped through the wake pipe leaves closed_ unset; setting it here spares
    // waitForExit its full drain time.
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

void PtySession::readLoop() {
  std::array<pollfd, 2> fds{{{master_, POLLIN, 0}, {wakeRead_, POLLIN, 0}}};
  char buffer[4096];
  while (true) {
    {
      std::lock_guard lock(mutex_);
      waiting_ = true;
    }
    const int polled = poll(fds.data(), fds.size(), -1);
    {
      std::lock_guard lock(mutex_);
      waiting_ = false;
    }
    if (polled < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Checked before the terminal, so output still unread at a stop is dropped.
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    ssize_t got = read(master_, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;  // EIO: every holder of the program's side has closed it
    std::string replies;
    {
      std::lock_guard lock(mutex_);
      output_.append(buffer, static_cast<std::size_t>(got));
      replies = takeReplies();
    }
    changed_.notify_all();
    // Written without the lock, so that a program slow to read its input
    // cannot stop its output from being recorded.
    if (!replies.empty()) writeAll(replies);
  }
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

::testing::AssertionResult PtySession::waitUntilQuiet(std::chrono::milliseconds timeout) const {
  const bool quiet = pollUntil(
      [&] {
        // The order matters: once the program sleeps for input, the terminal is checked for
        // leftovers. waiting_ covers bytes already read but not yet recorded or answered, which
        // FIONREAD no longer counts.
        if (!waitsForInput(pid_)) return false;
        std::lock_guard lock(mutex_);
        int unread = 0;
        return waiting_ && master_ >= 0 && ioctl(master_, FIONREAD, &unread) == 0 && unread == 0;
      },
      timeout, std::chrono::milliseconds(1));
  if (quiet) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the program did not come to wait for input; output:\n"
                                       << output();
}

// Answers queries in the order they were sent. For "ab", ESC[6n, ESC[c the cursor query is at 2
// and the attribute query at 6, so the cursor report goes first and scanned_ moves to 6, then 9.
std::string PtySession::takeReplies() {
  std::string replies;
  while (true) {
    std::size_t cursor = output_.find(kCursorQuery, scanned_);
    std::size_t attributes = std::string::npos;
    std::size_t attributesLength = 0;
    for (std::string_view query : kAttributeQueries) {
      std::size_t at = output_.find(query, scanned_);
      // npos is the largest size_t, so a query that is not found compares as later than any that
      // is.
      if (at < attributes) {
        attributes = at;
        attributesLength = query.size();
      }
    }
    if (cursor == std::string::npos && attributes == std::string::npos) break;
    if (cursor < attributes) {
      replies += "\x1b[" + std::to_string(options_.reportedCursor.row) + ";" +
                 std::to_string(options_.reportedCursor.column) + "R";
      ++cursorReports_;
      scanned_ = cursor + kCursorQuery.size();
    } else {
      replies += kDeviceAttributesReply;
      ++attributeReplies_;
      scanned_ = attributes + attributesLength;
    }
  }
  // Keeps the last three bytes in reach: with "abc", ESC, "[" the size is 5 and scanned_ becomes
  // 2, so the ESC at 3 is seen again when "6n" arrives. Under four bytes the subtraction could
  // wrap round and skip everything.
  if (output_.size() >= kLongestQuery)
    scanned_ = std::max(scanned_, output_.size() - kLongestQuery + 1);
  return replies;
}

void PtySession::writeAll(std::string_view bytes) {
  // Held for the whole text, as one write may take only part of it. After hangUp the descriptor is
  // -1 and the write throws.
  std::lock_guard lock(writeMutex_);
  while (!bytes.empty()) {
    ssize_t written = ::write(master_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw systemError("writing to the terminal");
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void PtySession::write(std::string_view bytes) { writeAll(bytes); }

std::string PtySession::output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

::testing::AssertionResult PtySession::waitForOutput(std::string_view text,
                                                     std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Searches the whole record, so text that came before the call matches at once.
  if (changed_.wait_for(lock, timeout, [&] { return output_.find(text) != std::string::npos; })) {
    return ::testing::AssertionSuccess();
  }
  // The lock is still held, so output_ is read directly; output() would lock mutex_ a second time.
  return ::testing::AssertionFailure() << "\"" << escaped(text) << "\" not sent within "
                                       << timeout.count() << " ms; the output:\n"
                                       << escaped(output_);
}

ExitStatus PtySession::waitForExit(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!reaped_) {
    int status = 0;
    // Tried before the deadline is checked, so a program that has already ended keeps its real
    // status even with a zero timeout.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      status_ = decode(status);
    } else if (std::chrono::steady_clock::now() >= deadline) {
      // The whole group, so that no child of the program keeps the terminal open.
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      reaped_ = true;
      status_ = {Ending::KilledOnTimeout, SIGKILL};
    } else {
      std::unique_lock lock(mutex_);
      // Releases mutex_ while waiting, so the reader can go on recording.
      changed_.wait_for(lock, kExitPollInterval);
    }
  }
  std::unique_lock lock(mutex_);
  // Waits for the reader to see the terminal close, but not without limit, since a surviving
  // descendant may hold it open.
  changed_.wait_for(lock, kDrainTime, [&] { return closed_; });
  return status_;
}

// Counted when takeReplies composes the report, which is shortly before the bytes are written.
int PtySession::cursorReportsSent() const {
  std::lock_guard lock(mutex_);
  return cursorReports_;
}

int PtySession::attributeRepliesSent() const {
  std::lock_guard lock(mutex_);
  return attributeReplies_;
}

}  // namespace peltaro::harness
