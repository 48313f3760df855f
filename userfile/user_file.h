#pragma once

#include <sys/types.h>

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "platform/system_call.h"
#include "userfile/user_record.h"

namespace peltaro {

/// The highest record number whose byte offset fits in 32 bits, as the
/// host's offsets do: 2740886.
inline constexpr std::int32_t kLastRecordNumber =
    static_cast<std::int32_t>(std::numeric_limits<std::uint32_t>::max() / kUserRecordSize) + 1;

/// The byte at which record `n` (from 1) starts: records follow each other
/// from byte 0.
constexpr off_t recordStart(std::int32_t n) {
  return static_cast<off_t>(n - 1) * static_cast<off_t>(kUserRecordSize);
}

/// The user file opened for random access by record number from 1, with the
/// at-end flag of the last read. Every failure throws Failure whose `file` is
/// the path as configured. Each access is one transfer straight between the
/// file and the caller's record; nothing is cached.
class UserFile {
 public:
  UserFile() = default;
  UserFile(const UserFile&) = delete;
  UserFile& operator=(const UserFile&) = delete;
  /// Closes the file if open, ignoring any error.
  ~UserFile();

  /// Opens the DOS-style `configuredPath` for reading and writing, falling back
  /// to write-only, then read-only, when refused; creates a missing file empty
  /// (never through a dangling symbolic link). Throws PathNotFound,
  /// CannotCreate, or AccessError (also for anything but a regular file);
  /// clears the at-end flag.
  void open(std::string_view configuredPath);

  /// Reads record `n` into `record`, zero-filling what lies past the end of the
  /// file and setting the at-end flag when the record is not whole. Throws
  /// BadRecordNumber, AccessError (file opened write-only) or ReadWriteError.
  void readRecord(std::int32_t n, UserRecord& record);

  /// Whether the last readRecord got less than a whole record.
  bool atEnd() const { return atEnd_; }

  /// Stores `record` as record `n` and clears the at-end flag. A write that
  /// stops part way puts the bytes it replaced back. Throws BadRecordNumber,
  /// AccessError (file opened read-only), DiskFull (no room for the whole
  /// record; the file is then closed), ReadWriteError, or PartlyWritten when
  /// the old bytes could not be put back (the file is then closed).
  void writeRecord(std::int32_t n, const UserRecord& record);

  /// Returns once what was written is on the disk; throws ReadWriteError
  /// (DiskFull where the system reports no room).
  void sync();

  /// Closes the file; does nothing if it is not open. Throws ReadWriteError
  /// if the system reports an error, and the file is closed all the same.
  void close();

  /// Whether a file is open.
  bool isOpen() const { return descriptor_ != -1; }

  /// Reads whole records from record `first` on into `buffer`, in one
  /// transfer straight from the file: all of it, fewer bytes only at the end
  /// of the file or on an error, which the result names (readRecord tells a
  /// record's failure). Leaves the at-end flag alone.
  TransferResult readRecords(std::int32_t first, std::span<std::uint8_t> buffer) const;

  /// Tells the system that the file is about to be read front to back.
  void adviseReadingInOrder() const;

 private:
  // The bytes a record write is about to replace, and the file's size then.
  struct Replaced {
    UserRecord bytes{};
    std::size_t count = 0;
    off_t fileSize = 0;
    bool known = false;
  };

  void requireOpen(const char* operation) const;
  int systemReason(int error) const;
  Replaced readReplaced(off_t offset) const;
  bool putBack(off_t offset, const Replaced& replaced, std::size_t stored);

  int descriptor_ = -1;
  bool atEnd_ = false;
  std::string configuredPath_;
  // Why the file was opened with less than read-write access; 0 if it was not.
  int refusal_ = 0;
};

/// The user file's name in the host's directory.
inline constexpr std::string_view kUserFileName = "USERS.DAT";

}  // namespace peltaro
