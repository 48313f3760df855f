#include "tests/harness/marked_processes.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "tests/harness/polling.h"

namespace peltaro::harness {
namespace {

constexpr std::chrono::milliseconds kPollInterval{50};

// Whether the process's environment holds `assignment` as one entry. A
// process that is gone, or one we may not read, holds nothing.
bool carries(const std::filesystem::path& process, std::string_view assignment) {
  std::ifstream file(process / "environ", std::ios::binary);
  const std::string environment{std::istreambuf_iterator<char>(file),
                                std::istreambuf_iterator<char>()};
  for (std::size_t start = 0; start < environment.size();) {
    std::size_t end = environment.find('\0', start);
    if (end == std::string::npos) end = environment.size();
    if (std::string_view(environment).substr(start, end - start) == assignment) return true;
    start = end + 1;
  }
  return false;
}

// Whether the process has ended, as far as anyone can tell: gone, or a
// zombie that its parent (perhaps an init that reaps nobody) has not reaped.
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const std::size_t name = text.rfind(')');
  return name == std::string::npos || text.compare(name + 1, 3, " Z ") == 0;
}

}  // namespace

std::string runMarker(std::string_view run) {
  return std::string(kRunMarkerVariable) + "=" + std::string(run);
}

std::vector<pid_t> markedProcesses(std::string_view run) {
  const std::string assignment = runMarker(run);
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    if (pid != ::getpid() && !ended(pid) && carries(entry.path(), assignment)) {
      found.push_back(pid);
    }
  }
  return found;
}

void endMarkedProcesses(std::string_view run, std::chrono::milliseconds grace) {
  const std::vector<pid_t> marked = markedProcesses(run);
  if (marked.empty()) return;
  for (const pid_t pid : marked) ::kill(pid, SIGTERM);
  const auto allEnded = [&] {
    for (const pid_t pid : marked) {
      if (!ended(pid)) return false;
    }
    return true;
  };
  if (pollUntil(allEnded, grace, kPollInterval)) return;
  for (const pid_t pid : marked) {
    if (!ended(pid)) ::kill(pid, SIGKILL);
  }
}

}  // namespace peltaro::harness
