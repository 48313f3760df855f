#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "bench/guest_fixture.h"
#include "bench/measure.h"

namespace peltaro::bench {

/// Times, in seconds, of whole programs going through the same user file:
/// each one started from the bench alike, so each carries its own start.
struct ProcessFigures {
  Spread updateRun;  ///< the update run of the built program
  Spread floor;      ///< the C floor program doing the same durable work
  Spread cat;        ///< cat FILE >/dev/null
  Spread dd;         ///< dd if=FILE of=/dev/null bs=1M
  Spread toFloor;    ///< update run / floor within each round
  Spread toCat;      ///< update run / cat within each round
  int rounds = 0;
};

/// The C floor program built with the bench (floor_update.c).
inline constexpr const char* kFloorProgram = PELTARO_FLOOR;

/// Runs the floor program once in the fixture's directory, the guest spoilt
/// first, and requires the guest reset by it; returns its time in seconds.
double floorOnce(const GuestFixture& fixture);

/// Runs the update run `binary` and then the floor program once each in the
/// fixture's directory, the guest spoilt before each, with standard output
/// captured. Throws std::runtime_error unless both exit with 0, print the
/// same bytes and leave the same bytes in the user file, so that the two
/// timed against each other do the same work.
void requireFloorMatchesUpdateRun(const GuestFixture& fixture, const std::string& binary);

/// The ratios a[i] / b[i], round by round.
std::vector<double> perRound(const std::vector<double>& a, const std::vector<double>& b);

/// `cat FILE` as a command for runCommand.
std::vector<std::string> catCommand(const std::filesystem::path& file);
/// `dd if=FILE of=/dev/null bs=1M` as a command for runCommand.
std::vector<std::string> ddCommand(const std::filesystem::path& file);

/// Times the update run, the floor, cat and dd over the fixture's file alternately,
/// `rounds` rounds after one untimed round that warms the page cache. Throws
/// std::runtime_error when an update run does not reset the guest.
ProcessFigures measureProcesses(const GuestFixture& fixture, const std::string& binary, int rounds);

}  // namespace peltaro::bench
