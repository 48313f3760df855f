/*
 * Starts a program without a shell, captures what it writes and turns the way it ended into one
 * number. runCommand works in a fixed order: pipes, spawn, closing the write ends, drain, then
 * waitpid. isOnPath builds on it and on shellQuote, while asNobody only returns words for a caller
 * to put before its own argv.
 */
#include "tests/harness/run_command.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace peltaro::harness {
namespace {

void closeQuietly(int fd) {
  if (fd >= 0) close(fd);
}

// Reads both pipes until both are closed; reading them one after the other
// could deadlock once the other pipe's buffer fills.
void drain(int outputFd, int errorFd, std::string& output, std::string& errors) {
  std::array<pollfd, 2> fds{{{outputFd, POLLIN, 0}, {errorFd, POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&output, &errors};
  int open = 2;
  char buffer[4096];
  while (open > 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "poll");
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // A finished pipe has fd -1, which poll skips with revents 0. A hang-up without data also
      // sets revents; the read then returns 0 and retires the pipe.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

CommandResult runCommand(const std::vector<std::string>& argv) {
  if (argv.empty()) throw std::invalid_argument("runCommand needs a program");
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  int outputPipe[2];
  int errorPipe[2];
  // Close-on-exec keeps these descriptors out of the program; the dup2 copies made below lose that
  // flag and stay open as its standard output and error.
  if (pipe2(outputPipe, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  if (pipe2(errorPipe, O_CLOEXEC) != 0) {
    int error = errno;
    closeQuietly(outputPipe[0]);
    closeQuietly(outputPipe[1]);
    throw std::system_error(error, std::generic_category(), "pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
  pid_t pid = 0;
  int spawnError = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write ends before draining: a pipe reports its end only once no
  // write end is open, so drain would wait forever.
  closeQuietly(outputPipe[1]);
  closeQuietly(errorPipe[1]);
  // posix_spawnp returns its error number instead of setting errno.
  if (spawnError != 0) {
    closeQuietly(outputPipe[0]);
    closeQuietly(errorPipe[0]);
    throw std::system_error(spawnError, std::generic_category(), "cannot start " + argv.at(0));
  }

  CommandResult result;
  drain(outputPipe[0], errorPipe[0], result.output, result.errors);
  closeQuietly(outputPipe[0]);
  closeQuietly(errorPipe[0]);
  int status = 0;
  // Reaped only after the drain, since a program blocked on a full pipe could not end.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
  }
  // Exit code 3 stays 3; an end by SIGTERM (15) gives 143.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

bool isOnPath(std::string_view program) {
  return runCommand({"sh", "-c", "command -v " + shellQuote(program)}).exitCode == 0;
}

std::vector<std::string> asNobody(std::optional<int> group) {
  return {"setpriv", "--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
          group ? "--groups=" + std::to_string(*group) : "--clear-groups"};
}

std::string withoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string shellQuote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Closes the quote, adds an escaped quote and opens a new one: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

}  // namespace peltaro::harness
