#include "bench/launch_bench.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "bench/measure.h"

namespace peltaro::bench {
namespace {

constexpr const char* kTrueProgram = "/bin/true";

void requireReset(const GuestFixture& fixture) {
  if (!fixture.guestIsReset()) {
    throw std::runtime_error("the update run did not reset the guest in " +
                             fixture.userFile().string());
  }
}

}  // namespace

SilentTerminalFigures measureSilentTerminal(const GuestFixture& fixture, const std::string& binary,
                                            int rounds) {
  std::vector<double> redirected;
  std::vector<double> silent;
  for (int round = 0; round <= rounds; ++round) {
    // Each round starts with the other one, so that neither always comes first.
    for (int step = 0; step < 2; ++step) {
      const bool onTerminal = (round + step) % 2 == 1;
      fixture.spoilGuest();
      const double seconds =
          onTerminal ? runOnSilentTerminal(binary, fixture.directory()).seconds
                     : runProgram(binary, fixture.directory(), PeakTracking::Off).seconds;
      requireReset(fixture);
      if (round > 0) (onTerminal ? silent : redirected).push_back(seconds);
    }
  }
  return {median(redirected), median(silent), rounds};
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
