#include "bench/process_bench.h"

namespace peltaro::bench {

std::vector<std::string> catCommand(const std::filesystem::path& file) {
  return {"/bin/cat", file.string()};
}

std::vector<std::string> ddCommand(const std::filesystem::path& file) {
  return {"/bin/dd", "if=" + file.string(), "of=/dev/null", "bs=1M", "status=none"};
}

double floorOnce(const GuestFixture& fixture) {
  fixture.spoilGuest();
  const double seconds = runCommand({kFloorProgram}, fixture.directory()).seconds;
  fixture.requireGuestReset("the floor program");
  return seconds;
}

std::vector<double> perRound(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) ratios.push_back(a[i] / b[i]);
  return ratios;
}

ProcessFigures measureProcesses(const GuestFixture& fixture, const std::string& binary,
                                int rounds) {
  const std::filesystem::path& directory = fixture.directory();
  const auto times = alternatingRounds(
      {
          [&] { return updateOnce(fixture, binary, PeakTracking::Off).seconds; },
          [&] { return floorOnce(fixture); },
          [&] { return runCommand(catCommand(fixture.userFile()), directory).seconds; },
          [&] { return runCommand(ddCommand(fixture.userFile()), directory).seconds; },
      },
      rounds);
  return {spreadOf(times[0]),
          spreadOf(times[1]),
          spreadOf(times[2]),
          spreadOf(times[3]),
          spreadOf(perRound(times[0], times[1])),
          spreadOf(perRound(times[0], times[2])),
          rounds};
}

}  // namespace peltaro::bench
