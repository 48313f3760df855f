#include "bench/launch_bench.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "bench/measure.h"
#include "bench/process_bench.h"

namespace peltaro::bench {
namespace {

constexpr const char* kTrueProgram = "/bin/true";

}  // namespace

SilentTerminalFigures measureSilentTerminal(const GuestFixture& fixture, const std::string& binary,
                                            int rounds) {
  const auto times = alternatingRounds(
      {
          [&] { return updateOnce(fixture, binary, PeakTracking::Off).seconds; },
          [&] {
            fixture.spoilGuest();
            const double seconds = runOnSilentTerminal(binary, fixture.directory()).seconds;
            fixture.requireGuestReset();
            return seconds;
          },
      },
      rounds);
  return {median(times[0]), median(times[1]), rounds};
}

StartUpFigures measureStartUp(const std::string& binary, int runs) {
  // Without a settings file the update run ends on its first file access,
  // having touched no file: what is left is the start, the screen and the end.
  const harness::TempDir empty;
  const auto times = alternatingRounds(
      {
          [&] { return runProgram(binary, empty.path(), PeakTracking::Off).seconds; },
          [&] {
            return runCommand({binary, "--version"}, empty.path()).seconds;
          },
          [&] { return runProgram(kTrueProgram, empty.path(), PeakTracking::Off).seconds; },
      },
      runs);
  if (!std::filesystem::is_empty(empty.path())) {
    throw std::runtime_error("the start-up run left a file behind in " + empty.path().string());
  }
  return {spreadOf(times[0]),
          spreadOf(times[1]),
          spreadOf(times[2]),
          spreadOf(perRound(times[0], times[2])),
          spreadOf(perRound(times[1], times[2])),
          runs};
}

}  // namespace peltaro::bench
