#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace peltaro::bench {

using Clock = std::chrono::steady_clock;

/// Seconds from `start` to now.
double secondsSince(Clock::time_point start);

/// The middle value of `values` (the mean of the two middle ones for an even
/// count); throws std::invalid_argument when there are none.
double median(std::vector<double> values);

/// The middle, lowest and highest of a set of times.
struct Spread {
  double median = 0;
  double lowest = 0;
  double highest = 0;
};

/// The spread of `values`; throws as median does.
Spread spreadOf(const std::vector<double>& values);

/// Runs each of `runs` once a round, each round starting with the next one
/// so that none always follows the same one, after an untimed round that
/// warms what they share: each run's `rounds` times, in the order of `runs`.
std::vector<std::vector<double>> alternatingRounds(const std::vector<std::function<double()>>& runs,
                                                   int rounds);

/// Whether a child's own peak memory is read at its exit (it then runs traced).
enum class PeakTracking { Off, AtExit };

/// How one run of the program went.
struct ChildRun {
  double seconds = 0;    ///< from before the fork to after the child was reaped
  long maxRssKiB = 0;    ///< ru_maxrss of the child from wait4
  long ownPeakKiB = -1;  ///< VmHWM just before exit; -1 when not tracked
};

/// Runs `binary` without arguments in `directory`, in a session of its own
/// (so with no controlling terminal), standard input and output on /dev/null.
/// Throws std::runtime_error when it cannot be started or does not exit with 0.
ChildRun runProgram(const std::string& binary, const std::filesystem::path& directory,
                    PeakTracking tracking);

/// Runs `command` (a program's path, then its arguments) as runProgram runs
/// a program, standard output on /dev/null as in `command >/dev/null`.
ChildRun runCommand(std::vector<std::string> command, const std::filesystem::path& directory,
                    PeakTracking tracking = PeakTracking::Off);

/// Runs `binary` without arguments in `directory` as the session leader of an
/// 80x25 xterm-256color pseudo-terminal, standard input and output on it,
/// whose other end takes everything sent and never answers a query. Throws
/// std::runtime_error when it cannot be started or does not exit with 0.
ChildRun runOnSilentTerminal(const std::string& binary, const std::filesystem::path& directory);

}  // namespace peltaro::bench
