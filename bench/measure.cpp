/*
 * Starts programs as child processes, times them and turns the times into figures. runCommand and
 * runOnSilentTerminal share one course: prepare everything the child needs, start the clock, fork,
 * wait, stop the clock, and only then judge the exit status. Preparing before the fork keeps that
 * work out of the time and leaves the child nothing but system calls. A tracked run is first
 * followed by ptrace up to its exit and then reaped like any other. alternatingRounds knows
 * nothing of processes: it takes callables that return their own seconds, so they can do untimed
 * work around the part they time.
 */
#include "bench/measure.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace peltaro::bench {
namespace {

std::runtime_error systemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

// The VmHWM line of /proc/<pid>/status, in KiB.
long peakOf(const std::string& process) {
  std::ifstream status("/proc/" + process + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The search is pinned to position 0, so only a line that starts with the label matches. stol
    // skips the blanks before the number and stops at the unit after it.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  throw std::runtime_error("no VmHWM for process " + process);
}

// Exit codes of a child that never became the program. Only kTraceRefused gets a message of its
// own; kExecFailed is reported like any other exit that is not 0.
constexpr int kExecFailed = 127;
constexpr int kTraceRefused = 126;

// Runs in the child between fork and exec; only calls that are safe there.
[[noreturn]] void startChild(char* const* argv, const char* directory, PeakTracking tracking) {
  const int null = ::open("/dev/null", O_RDWR);
  // The chain stops at the first step that fails. Standard error is left alone, so the program's
  // complaints still reach the bench's own.
  const bool ready = null >= 0 && ::setsid() >= 0 && ::chdir(directory) == 0 &&
                     ::dup2(null, STDIN_FILENO) >= 0 && ::dup2(null, STDOUT_FILENO) >= 0;
  // Comes last before the exec: a traced process stops with SIGTRAP once its exec succeeds, and
  // followToExit waits for that stop.
  if (ready && tracking == PeakTracking::AtExit &&
      ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
    ::_exit(kTraceRefused);
  }
  // Returns only on failure. _exit then ends the child without running the exit handlers or
  // flushing the stream buffers it copied from the bench.
  if (ready) ::execv(argv[0], argv);
  ::_exit(kExecFailed);
}

std::runtime_error endedEarly(int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == kTraceRefused) {
    return std::runtime_error("the system refuses to trace the program, so its peak is unknown");
  }
  return std::runtime_error("the program ended before it could be measured (wait status " +
                            std::to_string(status) + ")");
}

// Follows a traced child from its exec to its exit and reads its peak there.
// At exec the kernel keeps the forked copy's peak in ru_maxrss, so a large
// launcher would show in it; this reading is the program's own memory alone.
long followToExit(pid_t pid) {
  // Also marks that the peak is not read yet; the loop ends once it is 0 or more.
  long peak = -1;
  bool optionsSet = false;
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, __WALL) != pid) throw systemError("waitpid");
    if (!WIFSTOPPED(status)) {
      // A child that is not stopped has ended, and waitpid has already reaped it, so nothing is
      // left to wait for.
      throw endedEarly(status);
    }
    int deliver = 0;
    // An event stop carries the event number above the signal: SIGTRAP is 5 and the exit event 6,
    // so the shifted status is 0x605. WSTOPSIG alone would give 5 for this stop and for the one
    // after exec.
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      // The process is leaving but still has its memory. Once it is a zombie its status has no
      // VmHWM line, and peakOf would throw.
      peak = peakOf(std::to_string(pid));
    } else if (WSTOPSIG(status) == SIGTRAP && !optionsSet) {
      // The stop after exec.
      if (::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT) != 0)
        throw systemError("ptrace");
      // From here on a plain SIGTRAP is the program's own and is passed on.
      optionsSet = true;
    } else {
      // Tracing holds a signal back; handing it to PTRACE_CONT lets the program receive it as if
      // it ran untraced. 0 delivers none.
      deliver = WSTOPSIG(status);
    }
    ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
    // Tested after the continue, so that the child can finish exiting. It is not reaped here;
    // runCommand does that with waitForExit.
    if (peak >= 0) return peak;
  }
}

// Runs in the child between fork and exec: the terminal becomes its
// controlling terminal as it is opened by the new session's leader.
[[noreturn]] void startOnTerminal(const char* binary, const char* directory, const char* terminal,
                                  char* const* environment) {
  const bool inSession = ::setsid() >= 0;
  const int slave = inSession ? ::open(terminal, O_RDWR) : -1;
  const int null = ::open("/dev/null", O_WRONLY);
  // Standard error goes to /dev/null, so only what is written to standard output or the terminal
  // itself reaches the reader.
  const bool ready = slave >= 0 && null >= 0 && ::chdir(directory) == 0 &&
                     ::dup2(slave, STDIN_FILENO) >= 0 && ::dup2(slave, STDOUT_FILENO) >= 0 &&
                     ::dup2(null, STDERR_FILENO) >= 0;
  if (ready) {
    char* const argv[] = {const_cast<char*>(binary), nullptr};
    ::execve(binary, argv, environment);
  }
  ::_exit(kExecFailed);
}

// The bench's own environment with TERM set to an xterm.
std::vector<std::string> terminalEnvironment() {
  std::vector<std::string> variables = {"TERM=xterm-256color"};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    // The equals sign is part of the comparison, so variables such as TERMINFO are kept and only
    // the inherited TERM is replaced.
    if (std::strncmp(*variable, "TERM=", 5) != 0) variables.emplace_back(*variable);
  }
  return variables;
}

// Uses wait4 because it also hands over the child's resource usage. The status is returned
// undecoded.
int waitForExit(pid_t pid, rusage& usage) {
  int status = 0;
  pid_t reaped;
  do reaped = ::wait4(pid, &status, 0, &usage);
  while (reaped < 0 && errno == EINTR);
  if (reaped != pid) throw systemError("wait4");
  return status;
}

// An exit with 1 shows as wait status 256, an end by signal 9 as 9.
void requireSuccess(const std::string& binary, int status) {
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(binary + " did not exit with 0 (wait status " +
                             std::to_string(status) + ")");
  }
}

}  // namespace

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sorts its own copy, so the caller's order stays. {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> values) {
  if (values.empty()) throw std::invalid_argument("median of nothing");
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<std::vector<double>> alternatingRounds(const std::vector<std::function<double()>>& runs,
                                                   int rounds) {
  const std::size_t count = runs.size();
  std::vector<std::vector<double>> times(count);
  for (int round = 0; round <= rounds; ++round) {
    for (std::size_t step = 0; step < count; ++step) {
      // With three runs, round 0 goes 0, 1, 2, round 1 goes 1, 2, 0 and round 2 goes 2, 0, 1.
      // Times are filed by run, not by step.
      const std::size_t run = (static_cast<std::size_t>(round) + step) % count;
      const double seconds = runs[run]();
      if (round > 0) times[run].push_back(seconds);
    }
  }
  return times;
}

Spread spreadOf(const std::vector<double>& values) {
  // Comes first because it throws on an empty set, where the iterators below would point at
  // nothing.
  const double middle = median(values);
  const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
  return {middle, *lowest, *highest};
}

ChildRun runProgram(const std::string& binary, const std::filesystem::path& directory,
                    PeakTracking tracking) {
  return runCommand({binary}, directory, tracking);
}

ChildRun runCommand(std::vector<std::string> command, const std::filesystem::path& directory,
                    PeakTracking tracking) {
  if (command.empty()) throw std::invalid_argument("no command to run");
  std::vector<char*> argv;
  // The pointers lead into the words of `command`, which therefore must not change before the
  // fork.
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string where = directory.string();
  ChildRun run;
  const Clock::time_point start = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw systemError("fork");
  if (pid == 0) startChild(argv.data(), where.c_str(), tracking);
  // The stops lie within the timed span, so the seconds of a tracked run do not compare with those
  // of an untracked one.
  if (tracking == PeakTracking::AtExit) run.ownPeakKiB = followToExit(pid);
  rusage usage{};
  const int status = waitForExit(pid, usage);
  run.seconds = secondsSince(start);
  requireSuccess(command.front(), status);
  run.maxRssKiB = usage.ru_maxrss;
  return run;
}

ChildRun runOnSilentTerminal(const std::string& binary, const std::filesystem::path& directory) {
  // O_NOCTTY keeps the terminal from becoming the bench's own, and O_CLOEXEC keeps the program
  // from inheriting this end of it.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) throw systemError("posix_openpt");
  char terminal[128];
  const winsize size{25, 80, 0, 0};
  // The other end can be opened only after grantpt and unlockpt. The size is set before the fork,
  // so the program finds it from its start.
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
      ::ptsname_r(master, terminal, sizeof terminal) != 0 ||
      ::ioctl(master, TIOCSWINSZ, &size) != 0) {
    // Built before the close, which could change errno.
    const std::runtime_error error = systemError("setting up a pseudo-terminal");
    ::close(master);
    throw error;
  }
  std::vector<std::string> variables = terminalEnvironment();
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  const std::string where = directory.string();

  ChildRun run;
  const Clock::time_point start = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(master);
    throw systemError("fork");
  }
  if (pid == 0) startOnTerminal(binary.c_str(), where.c_str(), terminal, environment.data());
  // Everything the program sends is taken and nothing is answered. Reading
  // fails with EIO once the program has closed its side, that is at its exit;
  // a child that never got as far as opening it is noticed by the wait.
  char discard[4096];
  rusage usage{};
  int status = 0;
  bool reaped = false;
  for (;;) {
    pollfd output{master, POLLIN, 0};
    // A hang-up is reported though only input was asked for, so the program's exit wakes the loop
    // at once. After 100 ms of silence the child is looked at instead; an interrupted poll just
    // goes round again.
    const int ready = ::poll(&output, 1, 100);
    if (ready > 0) {
      // Output left unread would fill the terminal's buffer and block the program in its write.
      const ssize_t got = ::read(master, discard, sizeof discard);
      if (got > 0 || (got < 0 && errno == EINTR)) continue;
      break;
    }
    if (ready == 0 && ::wait4(pid, &status, WNOHANG, &usage) == pid) {
      reaped = true;
      break;
    }
  }
  ::close(master);
  // A child can be reaped only once; a second wait would find none and throw.
  if (!reaped) status = waitForExit(pid, usage);
  run.seconds = secondsSince(start);
  requireSuccess(binary, status);
  run.maxRssKiB = usage.ru_maxrss;
  return run;
}

}  // namespace peltaro::bench
