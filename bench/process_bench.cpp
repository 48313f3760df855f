/*
 * Times the update run of a given binary against a floor program, cat and dd over one user file,
 * each started as a separate process. Runs that rewrite the guest go through a cycle of spoiling
 * the guest, running and requiring the reset, so a run that did no work cannot yield a figure. The
 * comparison of output and file bytes stands apart from the timing: measureProcesses does not call
 * it, so a caller wanting that assurance has to run it as well.
 */
#include "bench/process_bench.h"

#include <algorithm>
#include <stdexcept>

#include "tests/harness/run_command.h"
#include "tests/harness/temp_dir.h"

namespace peltaro::bench {
namespace {

// What `program` prints when run once in `directory` as the timed runs are:
// in a session of its own, standard input on /dev/null. Throws unless it
// exits with 0.
std::string outputOf(const std::string& program, const std::filesystem::path& directory) {
  // The shell's exec makes the program's exit status the shell's own, and --wait passes it on
  // through setsid. A failed cd also ends non-zero, so it throws below.
  const harness::CommandResult result =
      harness::runCommand({"setsid", "--wait", "sh", "-c",
                           "cd " + harness::shellQuote(directory.string()) + " && exec " +
                               harness::shellQuote(program)});
  if (result.exitCode != 0) {
    throw std::runtime_error(program + " exited with " + std::to_string(result.exitCode) + ": " +
                             result.errors);
  }
  return result.output;
}

}  // namespace

std::vector<std::string> catCommand(const std::filesystem::path& file) {
  return {"/bin/cat", file.string()};
}

std::vector<std::string> ddCommand(const std::filesystem::path& file) {
  return {"/bin/dd", "if=" + file.string(), "of=/dev/null", "bs=1M", "status=none"};
}

// The time comes from the child run itself, so spoiling and checking the guest are not counted in
// it.
double floorOnce(const GuestFixture& fixture) {
  fixture.spoilGuest();
  const double seconds = runCommand({kFloorProgram}, fixture.directory()).seconds;
  fixture.requireGuestReset("the floor program");
  return seconds;
}

void requireFloorMatchesUpdateRun(const GuestFixture& fixture, const std::string& binary) {
  fixture.spoilGuest();
  const std::string updateLines = outputOf(binary, fixture.directory());
  const std::string updatedFile = harness::readFile(fixture.userFile());
  // Spoilt again, since the update run has just reset the guest and the floor program would
  // otherwise find nothing to do.
  fixture.spoilGuest();
  const std::string floorLines = outputOf(kFloorProgram, fixture.directory());
  const std::string flooredFile = harness::readFile(fixture.userFile());
  if (floorLines != updateLines) {
    throw std::runtime_error("the floor program printed \"" + floorLines +
                             "\" where the update run printed \"" + updateLines + "\"");
  }
  if (flooredFile != updatedFile) {
    // With both ends given, mismatch stops at the shorter file: if 90 bytes are a prefix of 100,
    // the reported byte is 90.
    const auto floorByte = std::mismatch(flooredFile.begin(), flooredFile.end(),
                                         updatedFile.begin(), updatedFile.end())
                               .first;
    throw std::runtime_error(
        "the floor program left the user file other than the update run, from byte " +
        std::to_string(floorByte - flooredFile.begin()) + " of " + fixture.userFile().string());
  }
}

// Dividing within a round lets a slow spell of the machine weigh on both sides: {2, 4} over {1, 2}
// gives {2, 2}. Surplus entries of the longer list are ignored.
std::vector<double> perRound(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) ratios.push_back(a[i] / b[i]);
  return ratios;
}

ProcessFigures measureProcesses(const GuestFixture& fixture, const std::string& binary,
                                int rounds) {
  const std::filesystem::path& directory = fixture.directory();
  // The positions in this list are the indexes into times below; cat and dd only read, so they
  // need no spoiling.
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
