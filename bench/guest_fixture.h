#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "tests/harness/temp_dir.h"

namespace peltaro::bench {

/// The real name the fixture's settings look for; the guest's record holds it
/// in mixed case, so the upper-casing of the compare is exercised.
inline constexpr std::string_view kGuestName = "GUEST";
/// The credits the fixture's settings give the guest.
inline constexpr std::int32_t kConfiguredCredits = 500;

/// A temporary directory holding a user file whose last record is the
/// guest's, and a PELTARO.CFG that makes an update run reset that record.
class GuestFixture {
 public:
  /// Writes `records` records (at least 2) and makes them durable, so that no
  /// write-back runs while they are being timed.
  explicit GuestFixture(std::int32_t records);

  const std::filesystem::path& directory() const { return directory_.path(); }
  const std::filesystem::path& userFile() const { return userFile_; }
  std::int32_t records() const { return records_; }
  std::uint64_t bytes() const;

  /// Gives the guest other credits than the configured ones, so that a run
  /// that did its work can be told from one that did not.
  void spoilGuest() const;
  /// Whether the guest's record holds the configured credits.
  bool guestIsReset() const;

 private:
  harness::TempDir directory_;
  std::filesystem::path userFile_;
  std::int32_t records_;
};

}  // namespace peltaro::bench
