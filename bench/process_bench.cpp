#include "bench/process_bench.h"

#include <functional>
#include <stdexcept>

namespace peltaro::bench {

std::vector<std::string> catCommand(const std::filesystem::path& file) {
  return {"/bin/cat", file.string()};
}

std::vector<std::string> ddCommand(const std::filesystem::path& file) {
  return {"/bin/dd", "if=" + file.string(), "of=/dev/null", "bs=1M", "status=none"};
}

ProcessFigures measureProcesses(const GuestFixture& fixture, const std::string& binary,
                                int rounds) {
  const std::filesystem::path& directory = fixture.directory();
  const std::function<double()> programs[] = {
      [&] {
        fixture.spoilGuest();
        const double seconds = runProgram(binary, directory, PeakTracking::Off).seconds;
        if (!fixture.guestIsReset()) {
          throw std::runtime_error("the update run did not reset the guest in " +
                                   fixture.userFile().string());
        }
        return seconds;
      },
      [&] { return runCommand(catCommand(fixture.userFile()), directory).seconds; },
      [&] { return runCommand(ddCommand(fixture.userFile()), directory).seconds; },
  };
  constexpr int kPrograms = 3;
  std::vector<double> times[kPrograms];
  for (int round = 0; round <= rounds; ++round) {
    // Each round starts with another program, so that none always follows the same one.
    for (int step = 0; step < kPrograms; ++step) {
      const int program = (round + step) % kPrograms;
      const double seconds = programs[program]();
      if (round > 0) times[program].push_back(seconds);
    }
  }
  return {spreadOf(times[0]), spreadOf(times[1]), spreadOf(times[2]), rounds};
}

}  // namespace peltaro::bench
