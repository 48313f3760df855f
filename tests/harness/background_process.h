#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace peltaro::harness {

/// A shell command run in the background as a child of this process, its
/// output and errors in a log file, standard input from /dev/null. Being our
/// child, its process id cannot pass to another process before we reap it,
/// so asking whether it runs and stopping it never touch a stranger.
class BackgroundProcess {
 public:
  BackgroundProcess() = default;
  /// Starts `command` with `sh -c`; throws std::system_error when it cannot.
  BackgroundProcess(const std::string& command, const std::filesystem::path& log);
  ~BackgroundProcess();
  BackgroundProcess(BackgroundProcess&& other) noexcept;
  BackgroundProcess& operator=(BackgroundProcess&& other) noexcept;
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  /// Whether it was started and has not ended yet.
  bool running();
  /// Sends TERM and waits for the end, then KILL if it has not ended within
  /// `grace`. Nothing when it was never started or has ended already.
  void stop(std::chrono::milliseconds grace = std::chrono::seconds(10));

 private:
  int pid_ = -1;
};

}  // namespace peltaro::harness
