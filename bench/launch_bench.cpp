#include "bench/launch_bench.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "bench/measure.h"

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
  std::vector<double> program;
  std::vector<double> trueProgram;
  for (int run = 0; run <= runs; ++run) {
    for (int step = 0; step < 2; ++step) {
      const bool ours = (run + step) % 2 == 0;
      const double seconds =
          runProgram(ours ? binary : kTrueProgram, empty.path(), PeakTracking::Off).seconds;
      if (run > 0) (ours ? program : trueProgram).push_back(seconds);
    }
  }
  if (!std::filesystem::is_empty(empty.path())) {
    throw std::runtime_error("the start-up run left a file behind in " + empty.path().string());
  }
  return {median(program), median(trueProgram), runs};
}

}  // namespace peltaro::bench
