#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "bench/guest_fixture.h"
#include "bench/measure.h"

namespace peltaro::bench {

/// Median times, in seconds, of the three ways of going through the user file.
struct ScanFigures {
  double updateRun = 0;    ///< the whole update run of the built program
  double recordReads = 0;  ///< one positioned read per record with the same compare
  double sequential = 0;   ///< the file read front to back in 1 MiB blocks
  int rounds = 0;
};

/// Times, in seconds, of the update run, of `cat FILE >/dev/null` and of the
/// bench's own 1 MiB block reads, each started with the file out of the page
/// cache, and the spread of the update run's time over cat's, round by round.
struct ColdScanFigures {
  Spread updateRun;
  Spread floor;  ///< the C floor program
  Spread cat;
  Spread sequential;             ///< in the bench's process
  Spread toCat;                  ///< update run / cat within each round
  Spread toFloor;                ///< update run / floor within each round
  double residentAfterDrop = 0;  ///< the share of the file still cached after a drop, 0 to 1
  int rounds = 0;
};

/// Peaks of the update run's memory, in KiB, on a small and a large user file.
struct MemoryFigures {
  std::int32_t smallRecords = 0;
  std::int32_t largeRecords = 0;
  long smallMaxRss = 0;  ///< ru_maxrss from wait4
  long largeMaxRss = 0;
  long smallOwnPeak = 0;  ///< VmHWM at exit: the program's own memory only
  long largeOwnPeak = 0;
};

/// The number of the first record from the second whose real name, upper-cased,
/// is `name`, found with one positioned read of a record per record; 0 when
/// none is. This is the least the update run's scan must do.
std::int32_t findByRecordReads(const std::filesystem::path& file, std::string_view name);

/// Reads the whole file in 1 MiB blocks and returns the bytes read.
std::uint64_t readSequentially(const std::filesystem::path& file);

/// Times the three scans alternately, `rounds` rounds after one untimed round
/// that warms the page cache. Throws std::runtime_error when a scan misses the
/// guest or an update run does not reset it.
ScanFigures measureScan(const GuestFixture& fixture, const std::string& binary, int rounds);

/// Drops the file's pages from the page cache (its own pages only, after
/// writing back any it has changed) before each run, and times the update
/// run, the floor program, cat and the block reads alternately, `rounds` rounds after an untimed
/// one. Throws std::runtime_error as measureScan does.
ColdScanFigures measureColdScan(const GuestFixture& fixture, const std::string& binary, int rounds);

/// Why a user file of `bytes` bytes cannot be made where the fixtures go, or
/// an empty text when there is room for it with 1 GiB to spare.
std::string noRoomFor(std::uint64_t bytes);

/// The update run's peak memory on both fixtures, the highest of `runs` runs each.
MemoryFigures measureMemory(const GuestFixture& small, const GuestFixture& large,
                            const std::string& binary, int runs);

}  // namespace peltaro::bench
