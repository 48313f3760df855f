#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "userfile/user_record.h"

namespace peltaro {

/// A user file opened for showing, each record read only when asked for, so
/// that a file of any size costs one record's memory and reads.
class UserFileView {
 public:
  /// Opens the file at the plain path `path` for reading, without changing
  /// it. Throws Failure (PathNotFound, AccessError: with a cause that says so
  /// for anything but a regular file; ReadWriteError) naming the path.
  explicit UserFileView(const std::filesystem::path& path);
  UserFileView(const UserFileView&) = delete;
  UserFileView& operator=(const UserFileView&) = delete;
  ~UserFileView();

  /// The whole records the file held when opened.
  std::int64_t recordCount() const { return recordCount_; }
  /// The length of what follows the last whole record: a partial record,
  /// which the update run takes as the end of the file.
  std::size_t trailingBytes() const { return trailingBytes_; }
  /// Record `n`, from 1 to recordCount(); throws Failure(ReadWriteError)
  /// when it cannot be read whole.
  UserRecord record(std::int64_t n) const;

 private:
  std::string path_;
  int descriptor_ = -1;
  std::int64_t recordCount_ = 0;
  std::size_t trailingBytes_ = 0;
};

/// The fields of `record` (number `number`, from 1) that the update run reads
/// or writes, one line each in offset order: real name, password, time left,
/// credits and the fixed fields, with the stored bytes of each number. Text
/// shows printable ASCII as it is and every other byte as \xNN.
std::string describeRecord(const UserRecord& record, std::int64_t number);

}  // namespace peltaro
