#include "userfile/user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/dos_path.h"
#include "platform/failure.h"

namespace peltaro {

namespace {

// Record offsets reach 4 GiB and records end past it, so offsets must not be
// the old 32-bit kind.
static_assert(sizeof(off_t) >= 8, "user file offsets need a 64-bit off_t");

constexpr mode_t kCreateMode = 0666;  // narrowed by the umask

// The refusals that make open try the next, weaker access mode. A read-only
// file system refuses writing just as file permissions do.
bool isRefusal(int error) { return error == EACCES || error == EPERM || error == EROFS; }

int openRetrying(const std::string& path, int flags) {
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), flags | O_CLOEXEC, kCreateMode);
  } while (descriptor == -1 && errno == EINTR);
  return descriptor;
}

// Read-write, else write-only, else read-only; `error` holds the errno of
// the attempt that ended the search.
int openWithFallbacks(const std::string& path, int& error) {
  for (int flags : {O_RDWR, O_WRONLY, O_RDONLY}) {
    const int descriptor = openRetrying(path, flags);
    if (descriptor != -1) {
      return descriptor;
    }
    error = errno;
    if (!isRefusal(error)) {
      break;
    }
  }
  return -1;
}

bool parentDirectoryExists(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string parent = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  struct stat status;
  return ::stat(parent.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// What a failed pread or pwrite means. EBADF is a descriptor opened without
// the needed direction; EINVAL and ESPIPE are the system refusing the position.
FailureKind transferFailure(int error) {
  switch (error) {
    case EBADF:
      return FailureKind::AccessError;
    case EINVAL:
    case ESPIPE:
    case EOVERFLOW:
      return FailureKind::BadRecordNumber;
    default:
      return FailureKind::ReadWriteError;
  }
}

}  // namespace

UserFile::~UserFile() {
  if (descriptor_ != -1) {
    ::close(descriptor_);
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
    throw Failure(FailureKind::AccessError, "open", path);
  }

  int error = 0;
  int descriptor = openWithFallbacks(resolved, error);
  if (descriptor == -1 && error == ENOENT) {
    if (!parentDirectoryExists(resolved)) {
      throw Failure(FailureKind::PathNotFound, "open", path);
    }
    // Created and closed first, then opened like any existing file, so a
    // umask that makes it read-only gets the same fallbacks. No O_TRUNC: if
    // someone else creates it meanwhile, theirs is kept.
    const int created = openRetrying(resolved, O_WRONLY | O_CREAT);
    if (created == -1) {
      throw Failure(FailureKind::CannotCreate, "open", path);
    }
    ::close(created);
    descriptor = openWithFallbacks(resolved, error);
  }
  if (descriptor == -1) {
    const bool missingDirectory = error == ENOENT || error == ENOTDIR;
    throw Failure(missingDirectory ? FailureKind::PathNotFound : FailureKind::AccessError, "open",
                  path);
  }
  descriptor_ = descriptor;
  configuredPath_ = path;
  atEnd_ = false;
}

void UserFile::requireOpen(const char* operation) const {
  if (!isOpen()) {
    throw Failure(FailureKind::Internal, operation, configuredPath_);
  }
}

namespace {

off_t recordOffset(std::int32_t n, const char* operation, const std::string& path) {
  if (n < 1 || static_cast<std::uint64_t>(n - 1) * kUserRecordSize >
                   std::numeric_limits<std::uint32_t>::max()) {
    throw Failure(FailureKind::BadRecordNumber, operation, path);
  }
  return static_cast<off_t>(n - 1) * static_cast<off_t>(kUserRecordSize);
}

}  // namespace

void UserFile::readRecord(std::int32_t n, UserRecord& record) {
  requireOpen("readRecord");
  const off_t offset = recordOffset(n, "readRecord", configuredPath_);
  std::size_t got = 0;
  while (got < kUserRecordSize) {
    const ssize_t count = ::pread(descriptor_, record.data() + got, kUserRecordSize - got,
                                  offset + static_cast<off_t>(got));
    if (count > 0) {
      got += static_cast<std::size_t>(count);
    } else if (count == 0) {
      break;  // end of file
    } else if (errno != EINTR) {
      throw Failure(transferFailure(errno), "readRecord", configuredPath_);
    }
  }
  std::fill(record.begin() + static_cast<std::ptrdiff_t>(got), record.end(), 0);
  atEnd_ = got < kUserRecordSize;
}

void UserFile::writeRecord(std::int32_t n, const UserRecord& record) {
  requireOpen("writeRecord");
  const off_t offset = recordOffset(n, "writeRecord", configuredPath_);
  std::size_t put = 0;
  while (put < kUserRecordSize) {
    const ssize_t count = ::pwrite(descriptor_, record.data() + put, kUserRecordSize - put,
                                   offset + static_cast<off_t>(put));
    if (count > 0) {
      put += static_cast<std::size_t>(count);
      continue;
    }
    const int error = count == 0 ? ENOSPC : errno;
    if (error == EINTR) {
      continue;
    }
    // EFBIG before any byte is stored means the record lies past what the file
    // system can hold; after some bytes it is a record only partly stored.
    const bool shortOfRoom = error == ENOSPC || error == EDQUOT || (error == EFBIG && put > 0);
    if (shortOfRoom) {
      // What was stored stays; the file is given back at once.
      ::close(descriptor_);
      descriptor_ = -1;
      throw Failure(FailureKind::DiskFull, "writeRecord", configuredPath_);
    }
    throw Failure(error == EFBIG ? FailureKind::BadRecordNumber : transferFailure(error),
                  "writeRecord", configuredPath_);
  }
  atEnd_ = false;
}

void UserFile::sync() {
  requireOpen("sync");
  if (::fdatasync(descriptor_) == -1) {
    const bool noRoom = errno == ENOSPC || errno == EDQUOT;
    throw Failure(noRoom ? FailureKind::DiskFull : FailureKind::ReadWriteError, "sync",
                  configuredPath_);
  }
}

void UserFile::close() {
  if (!isOpen()) {
    return;
  }
  const int descriptor = descriptor_;
  descriptor_ = -1;
  // On Linux the descriptor is gone even when close reports EINTR, so that is
  // no failure.
  if (::close(descriptor) == -1 && errno != EINTR) {
    throw Failure(FailureKind::ReadWriteError, "close", configuredPath_);
  }
}

}  // namespace peltaro
