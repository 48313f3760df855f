#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace peltaro::harness {

/// What a finished command left behind.
struct CommandResult {
  int exitCode = 0;  ///< the exit code, or 128 + signal number when a signal ended it
  std::string output;
  std::string errors;
};

/// Runs `argv` (looked up on PATH, no shell), waits for it and collects its
/// standard output and standard error. Throws std::system_error when it
/// cannot be started at all, e.g. when the program does not exist.
CommandResult runCommand(const std::vector<std::string>& argv);

/// Whether the shell finds `program` on PATH. Throws std::system_error when
/// no shell can be started.
bool isOnPath(std::string_view program);

/// The user id and group id of "nobody", for the runs that must not be root.
inline constexpr int kNobody = 65534;

/// The words that run a command as nobody (they go before it): setpriv's,
/// with `group` as the one supplementary group, or none.
std::vector<std::string> asNobody(std::optional<int> group = std::nullopt);

/// `text` without the line ends at its end, as one line of a command's output is used.
std::string withoutLineEnd(std::string text);

/// `text` quoted for the POSIX shell, so that it reaches the command as one word.
std::string shellQuote(std::string_view text);

}  // namespace peltaro::harness
