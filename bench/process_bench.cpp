/*
 * Times the update run against cat and dd over the same user file, by handing alternatingRounds
 * one callable for each. Only the update run changes the file, so only it goes through updateOnce.
 * The results are read by position, so callables and figures must keep the same order.
 */
#include "bench/process_bench.h"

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
  const auto times = alternatingRounds(
      {
          [&] { return updateOnce(fixture, binary, PeakTracking::Off).seconds; },
          [&] { return runCommand(catCommand(fixture.userFile()), directory).seconds; },
          [&] { return runCommand(ddCommand(fixture.userFile()), directory).seconds; },
      },
      rounds);
  return {spreadOf(times[0]), spreadOf(times[1]), spreadOf(times[2]), rounds};
}

}  // namespace peltaro::bench
