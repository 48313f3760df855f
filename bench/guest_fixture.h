#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "bench/measure.h"
#include "tests/harness/temp_dir.h"

namespace peltaro::bench {

/// The real name the fixture's settings look for; the guest's record holds it
/// in mixed case, so the upper-casing of the compare is exercised.
inline constexpr std::string_view kGuestName = "GUEST";
/// The credits the fixture's settings give the guest.
inline constexpr std::int32_t kConfiguredCredits = 500;

/// How the user file is laid out on the disk: written at once, or grown a
/// piece at a time alongside another file, as a file in use for years is.
enum class FileAge { Fresh, Aged };

/// A temporary directory holding a user file whose last record is the
/// guest's, and a PELTARO.CFG that makes an update run reset that record.
class GuestFixture {
 public:
  /// Writes `records` records (at least 2) and makes them durable, so that no
  /// write-back runs while they are being timed. An aged file is written
  /// about 1 MiB at a time, each piece flushed together with a piece of
  /// another file that is removed at the end, so that its blocks lie apart.
  explicit GuestFixture(std::int32_t records, FileAge age = FileAge::Fresh);

  const std::filesystem::path& directory() const { return directory_.path(); }
  const std::filesystem::path& userFile() const { return userFile_; }
  std::int32_t records() const { return records_; }
  std::uint64_t bytes() const;
  FileAge age() const { return age_; }
  /// The number of pieces the file system keeps the user file in, or -1
  /// where it cannot tell.
  long extents() const;

  /// Gives the guest other credits than the configured ones, so that a run
  /// that did its work can be told from one that did not.
  void spoilGuest() const;
  /// Whether the guest's record holds the configured credits.
  bool guestIsReset() const;
  /// Throws std::runtime_error, naming `run` and the file, unless the guest
  /// is reset.
  void requireGuestReset(std::string_view run = "the update run") const;

 private:
  harness::TempDir directory_;
  std::filesystem::path userFile_;
  std::int32_t records_;
  FileAge age_;
};

/// Spoils the guest, runs the update run `binary` once in the fixture's
/// directory and requires the guest reset by it.
ChildRun updateOnce(const GuestFixture& fixture, const std::string& binary, PeakTracking tracking);

}  // namespace peltaro::bench
