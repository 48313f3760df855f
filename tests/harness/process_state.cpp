#include "tests/harness/process_state.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "tests/harness/polling.h"

namespace peltaro::harness {
namespace {

constexpr std::chrono::milliseconds kPollInterval{10};

std::string procFile(pid_t pid, const char* name) {
  return "/proc/" + std::to_string(pid) + "/" + name;
}

// The text of a /proc file; empty once the process is gone, which may come
// in the middle of the read.
std::string procText(pid_t pid, const char* name) {
  const int fd = ::open(procFile(pid, name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  char buffer[512];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return got < 0 ? "" : text;
}

// The fields of /proc/PID/stat after the command name, which may hold
// blanks and parentheses itself: the state is the first of them.
std::string statFieldsAfterName(pid_t pid) {
  const std::string text = procText(pid, "stat");
  const auto end = text.rfind(')');
  return end == std::string::npos || end + 2 >= text.size() ? "" : text.substr(end + 2);
}

}  // namespace

std::string firstLineOf(const std::filesystem::path& file, std::chrono::milliseconds timeout) {
  std::string line;
  const bool written = pollUntil(
      [&] {
        std::ifstream in(file);
        // Only a line with its end after it is whole.
        return std::getline(in, line) && !in.eof();
      },
      timeout, kPollInterval);
  if (!written) throw std::runtime_error("nothing was written to " + file.string());
  return line;
}

pid_t processIdIn(const std::filesystem::path& file, std::chrono::milliseconds timeout) {
  return std::stoi(firstLineOf(file, timeout));
}

char processState(pid_t pid) {
  const std::string fields = statFieldsAfterName(pid);
  return fields.empty() ? '?' : fields[0];
}

bool hasEnded(pid_t pid) {
  const char state = processState(pid);
  return state == '?' || state == 'Z';
}

::testing::AssertionResult waitForState(pid_t pid, char state, std::chrono::milliseconds timeout) {
  if (pollUntil([&] { return processState(pid) == state; }, timeout, kPollInterval)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "process " << pid << " is in state " << processState(pid) << ", not " << state;
}

std::optional<long> sleepingIn(pid_t pid) {
  std::istringstream syscall(procText(pid, "syscall"));
  long number = 0;
  // "running" while it runs, which reads as no number.
  if (!(syscall >> number)) return std::nullopt;
  return number;
}

bool waitsForInput(pid_t pid) {
  const std::optional<long> call = sleepingIn(pid);
  if (!call || processState(pid) != 'S') return false;
  switch (*call) {
    case SYS_read:
    case SYS_ppoll:
    case SYS_pselect6:
#ifdef SYS_poll
    case SYS_poll:
#endif
#ifdef SYS_select
    case SYS_select:
#endif
      return true;
    default:
      return false;
  }
}

::testing::AssertionResult waitForInputWait(pid_t pid, const std::filesystem::path& program,
                                            std::chrono::milliseconds timeout) {
  const auto waiting = [&] {
    std::error_code ignored;
    return std::filesystem::read_symlink(procFile(pid, "exe"), ignored) == program &&
           waitsForInput(pid);
  };
  if (pollUntil(waiting, timeout, kPollInterval)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "process " << pid << " never waited for input";
}

std::optional<std::chrono::milliseconds> processorTime(pid_t pid) {
  // After the state come 10 fields, then user and system time in clock ticks.
  std::istringstream fields(statFieldsAfterName(pid));
  std::string skipped;
  for (int field = 0; field < 11; ++field) fields >> skipped;
  long long user = 0;
  long long system = 0;
  if (!(fields >> user >> system)) return std::nullopt;
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  return std::chrono::milliseconds((user + system) * 1000 / ticksPerSecond);
}

}  // namespace peltaro::harness
