#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "userfile/user_record.h"

namespace peltaro {

/// A user file as read for showing: its whole records and the length of
/// what follows the last of them (a partial record, which the update run
/// takes as the end of the file).
struct UserFileContents {
  std::vector<UserRecord> records;
  std::size_t trailingBytes = 0;
};

/// Reads the file at the plain path `path` without changing it. Throws
/// Failure (PathNotFound, AccessError, ReadWriteError) naming the path.
UserFileContents readUserFileContents(const std::filesystem::path& path);

/// The fields of `record` (number `number`, from 1) that the update run reads
/// or writes, one line each in offset order: real name, password, time left,
/// credits and the fixed fields, with the stored bytes of each number. Text
/// shows printable ASCII as it is and every other byte as \xNN.
std::string describeRecord(const UserRecord& record, std::int32_t number);

}  // namespace peltaro
