/*
 * Starts a shell command with posix_spawnp and keeps nothing but the child's process id, where -1
 * means there is no child to wait for or signal. running() polls and reaps without blocking, and
 * clears the id once the child is gone. stop() relies on that, as do the destructor and move
 * assignment, which end the current child before its id is lost.
 */
#include "tests/harness/background_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "tests/harness/polling.h"

extern char** environ;

namespace peltaro::harness {

BackgroundProcess::BackgroundProcess(const std::string& command,
                                     const std::filesystem::path& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The actions run in order, so this must follow the open of standard output for errors to reach
  // the same log.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  const int error = posix_spawnp(&pid_, "sh", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    pid_ = -1;
    throw std::system_error(error, std::generic_category(), "cannot start " + command);
  }
}

BackgroundProcess::~BackgroundProcess() { stop(); }

BackgroundProcess::BackgroundProcess(BackgroundProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)) {}

BackgroundProcess& BackgroundProcess::operator=(BackgroundProcess&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = std::exchange(other.pid_, -1);
  }
  return *this;
}

bool BackgroundProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t ended = 0;
  do {
    ended = ::waitpid(pid_, &status, WNOHANG);
  } while (ended < 0 && errno == EINTR);
  if (ended == 0) return true;
  pid_ = -1;  // reaped, or not ours to wait for
  return false;
}

void BackgroundProcess::stop(std::chrono::milliseconds grace) {
  if (!running()) return;
  ::kill(pid_, SIGTERM);
  if (!pollUntil([&] { return !running(); }, grace, std::chrono::milliseconds(20))) {
    ::kill(pid_, SIGKILL);
    // KILL cannot be caught or ignored, so this wait has no time limit and repeats only when a
    // signal interrupts it.
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
}

}  // namespace peltaro::harness
