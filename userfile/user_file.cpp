#include "userfile/user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string>
#include <utility>

#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/regular_file.h"
#include "platform/system_call.h"

namespace peltaro {

namespace {

// Record offsets reach 4 GiB and records end past it, so offsets must not be
// the old 32-bit kind.
static_assert(sizeof(off_t) >= 8, "user file offsets need a 64-bit off_t");

constexpr mode_t kCreateMode = 0666;  // narrowed by the umask

// Only a regular file will do: a FIFO would hang the scan and a device
// could be read without end, so either fails at once, as a directory does.
// The file is opened to be written, so a link to it is followed only where
// another account cannot have planted it.
int openUserFile(const std::string& path, int flags) {
  if (flags & O_CREAT) return openRegularFile(path.c_str(), flags, kCreateMode);
  LinkEnd end;
  if (const int error = followLinks(path, end); error != 0) {
    errno = error;
    return -1;
  }
  return openLinkEnd(end, flags);
}

// Read-write, else write-only, else read-only; `error` holds the errno of
// the attempt that ended the search, or of the last refusal before the
// access mode that worked.
int openWithFallbacks(const std::string& path, int& error) {
  error = 0;
  for (int flags : {O_RDWR, O_WRONLY, O_RDONLY}) {
    const int descriptor = openUserFile(path, flags);
    if (descriptor != -1) {
      return descriptor;
    }
    error = errno;
    // Only a refusal makes open try the next, weaker access mode.
    if (!isAccessRefused(error)) {
      break;
    }
  }
  return -1;
}

bool parentDirectoryExists(const std::string& path) {
  const std::string parent = directoryOf(path);
  struct stat status;
  return retryOnInterrupt([&] { return ::stat(parent.c_str(), &status); }) == 0 &&
         S_ISDIR(status.st_mode);
}

// What a failed pread or pwrite means.
FailureKind transferFailure(int error) { return failureKindOf(FileStep::RecordTransfer, error); }

// Makes the missing user file `resolved` (configured as `path`) an empty
// one. Created and closed first, then opened like any existing file, so a
// umask that makes it read-only gets the same fallbacks. O_EXCL: a dangling
// symbolic link is not followed to create a file wherever it points, and a
// file someone else creates meanwhile is kept.
void createEmpty(const std::string& resolved, const std::string& path) {
  if (!parentDirectoryExists(resolved)) {
    throw Failure(FailureKind::PathNotFound, "open", path, systemCause(path, "opened", ENOENT));
  }
  const int created = openUserFile(resolved, O_WRONLY | O_CREAT | O_EXCL);
  if (created == -1 && errno != EEXIST) {
    throw Failure(FailureKind::CannotCreate, "open", path, systemCause(path, "created", errno));
  }
  if (created != -1) {
    closeDescriptor(created);
  }
}

}  // namespace

UserFile::~UserFile() {
  if (descriptor_ != -1) {
    closeDescriptor(descriptor_);
  }
}

void UserFile::open(std::string_view configuredPath) {
  if (isOpen()) {
    throw Failure(FailureKind::Internal, "open", std::string(configuredPath));
  }
  const std::string path(configuredPath);
  const std::string resolved = resolveDosPath(configuredPath);
  // The system would stop at the zero byte and open some other file.
  if (resolved.find('\0') != std::string::npos) {
    throw Failure(FailureKind::AccessError, "open", path,
                  path + " was not opened: its name holds a zero byte");
  }

  int error = 0;
  int descriptor = openWithFallbacks(resolved, error);
  if (descriptor == -1 && error == ENOENT) {
    createEmpty(resolved, path);
    descriptor = openWithFallbacks(resolved, error);
    if (descriptor == -1 && error == ENOENT) {
      // Still missing although the name is taken: a dangling link.
      throw Failure(FailureKind::CannotCreate, "open", path,
                    path + " could not be created: it is a link to a missing file");
    }
  }
  if (descriptor == -1) {
    throw Failure(failureKindOf(FileStep::Open, error), "open", path,
                  openCause(path, "opened", error));
  }
  descriptor_ = descriptor;
  refusal_ = error;
  configuredPath_ = path;
  atEnd_ = false;
}

int UserFile::systemReason(int error) const {
  // A descriptor without the direction asked for was opened so because the
  // system refused it; that refusal is the reason, not the descriptor's.
  return error == EBADF && refusal_ != 0 ? refusal_ : error;
}

void UserFile::requireOpen(const char* operation) const {
  if (!isOpen()) {
    throw Failure(FailureKind::Internal, operation, configuredPath_);
  }
}

namespace {

off_t recordOffset(std::int32_t n, const char* operation, const std::string& path) {
  if (n < 1 || n > kLastRecordNumber) {
    throw Failure(FailureKind::BadRecordNumber, operation, path);
  }
  return recordStart(n);
}

std::string_view recordBytes(const UserRecord& record) {
  return {reinterpret_cast<const char*>(record.data()), record.size()};
}

}  // namespace

void UserFile::readRecord(std::int32_t n, UserRecord& record) {
  requireOpen("readRecord");
  const off_t offset = recordOffset(n, "readRecord", configuredPath_);
  const TransferResult got = readFull(descriptor_, record.data(), kUserRecordSize, offset);
  if (!got.complete()) {
    throw Failure(transferFailure(got.error), "readRecord", configuredPath_,
                  systemCause(configuredPath_, "read", systemReason(got.error)));
  }
  std::fill(record.begin() + static_cast<std::ptrdiff_t>(got.done), record.end(), 0);
  atEnd_ = got.done < kUserRecordSize;
}

void UserFile::writeRecord(std::int32_t n, const UserRecord& record) {
  requireOpen("writeRecord");
  const off_t offset = recordOffset(n, "writeRecord", configuredPath_);
  // What the write replaces is read first, so that a write that stops part
  // way can put it back: a record half old and half new is worse than either.
  const Replaced replaced = readReplaced(offset);
  const TransferResult put = writeAll(descriptor_, recordBytes(record), offset);
  if (put.complete()) {
    atEnd_ = false;
    return;
  }
  const int error = put.error;
  // EFBIG before any byte is stored means the record lies past what the file
  // may hold; after some bytes it is a record only partly stored.
  const bool shortOfRoom = error == ENOSPC || error == EDQUOT || (error == EFBIG && put.done > 0);
  const bool restored = put.done == 0 || putBack(offset, replaced, put.done);
  if (shortOfRoom || !restored) {
    // The file is given back at once; nothing more is written to it.
    closeDescriptor(descriptor_);
    descriptor_ = -1;
  }
  std::string cause = systemCause(configuredPath_, "written", systemReason(error));
  if (!restored) {
    throw Failure(FailureKind::PartlyWritten, "writeRecord", configuredPath_, std::move(cause));
  }
  if (shortOfRoom) {
    throw Failure(FailureKind::DiskFull, "writeRecord", configuredPath_, std::move(cause));
  }
  throw Failure(error == EFBIG ? FailureKind::BadRecordNumber : transferFailure(error),
                "writeRecord", configuredPath_, std::move(cause));
}

UserFile::Replaced UserFile::readReplaced(off_t offset) const {
  Replaced replaced;
  struct stat status {};
  const TransferResult got = readFull(descriptor_, replaced.bytes.data(), kUserRecordSize, offset);
  // A file opened for writing only cannot be read back; its record cannot
  // be put back either, which only matters if the write fails part way.
  replaced.known = got.complete() && ::fstat(descriptor_, &status) == 0;
  if (!got.complete() && got.error != EBADF) {
    throw Failure(transferFailure(got.error), "writeRecord", configuredPath_,
                  systemCause(configuredPath_, "read", got.error));
  }
  replaced.count = got.done;
  replaced.fileSize = status.st_size;
  return replaced;
}

bool UserFile::putBack(off_t offset, const Replaced& replaced, std::size_t stored) {
  if (!replaced.known) {
    return false;
  }
  // The old bytes go where they were, which the file already holds, so a
  // full disk or a file size limit does not stop them; what the write added
  // past the old end of the file is cut off again.
  const std::size_t overwritten = std::min(stored, replaced.count);
  const std::string_view old(reinterpret_cast<const char*>(replaced.bytes.data()), overwritten);
  if (!writeAll(descriptor_, old, offset).complete()) {
    return false;
  }
  const bool grown = offset + static_cast<off_t>(stored) > replaced.fileSize;
  return !grown ||
         retryOnInterrupt([&] { return ::ftruncate(descriptor_, replaced.fileSize); }) == 0;
}

TransferResult UserFile::readRecords(std::int32_t first, std::span<std::uint8_t> buffer) const {
  return readFull(descriptor_, buffer.data(), buffer.size(), recordStart(first));
}

void UserFile::adviseReadingInOrder() const {
  // Only advice: a system that ignores it reads the file all the same.
  (void)::posix_fadvise(descriptor_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void UserFile::sync() {
  requireOpen("sync");
  if (retryOnInterrupt([&] { return ::fdatasync(descriptor_); }) == -1) {
    const int error = errno;
    throw Failure(failureKindOf(FileStep::Transfer, error), "sync", configuredPath_,
                  systemCause(configuredPath_, "written to the disk", error));
  }
}

void UserFile::close() {
  if (!isOpen()) {
    return;
  }
  const int descriptor = descriptor_;
  descriptor_ = -1;
  if (const int error = closeDescriptor(descriptor); error != 0) {
    throw Failure(FailureKind::ReadWriteError, "close", configuredPath_,
                  systemCause(configuredPath_, "closed", error));
  }
}

}  // namespace peltaro
