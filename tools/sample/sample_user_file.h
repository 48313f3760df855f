#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "userfile/user_file.h"
#include "userfile/user_record.h"

namespace peltaro {

// The sample user file: a handful of records, each filled with its own
// visible byte (record 1 with 'A', record 2 with 'B', ...) apart from the
// real name, so that whatever the update run writes stands out in `show` and
// in a hex dump.

/// The sample guest's name as stored; the update matches it case-blind, so
/// the configured GUEST finds it.
inline constexpr std::string_view kSampleGuestName = "Guest";
/// The guest's record number: not the first, which the update never considers.
inline constexpr std::int32_t kSampleGuestRecord = 3;

/// The byte that fills record `number` (from 1) outside its real name.
std::uint8_t sampleFillByte(std::int32_t number);

/// The sample's records, record 1 first.
std::vector<UserRecord> sampleRecords();

/// What makeSample did.
enum class MakeOutcome { Written, AlreadyThere };

/// Creates `directory` if needed and writes the sample records to its
/// USERS.DAT. An existing USERS.DAT is never replaced (it may be a real
/// host's): AlreadyThere, nothing written. Throws Failure (CannotCreate,
/// ReadWriteError, DiskFull) with the path when the file cannot be written.
MakeOutcome makeSample(const std::filesystem::path& directory);

}  // namespace peltaro
