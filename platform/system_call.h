#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace peltaro {

/// Calls `call` again for as long as it fails with EINTR, so that a signal
/// (a resize, a stop and continue) never fails an operation. Returns the
/// call's own result; errno is the call's when that result reports a failure.
template <typename Call>
auto retryOnInterrupt(Call&& call) {
  for (;;) {
    auto result = call();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

/// Whether `error` is a refusal of the access asked for: file permissions
/// (EACCES, EPERM) or a read-only file system (EROFS), which refuses writing
/// just as permissions do.
inline bool isAccessRefused(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

/// How a transfer of a whole buffer ended: `done` bytes went through and
/// `error` is 0 when all of them did, else the errno that stopped it.
struct TransferResult {
  std::size_t done = 0;
  int error = 0;

  bool complete() const { return error == 0; }
};

/// Writes all of `bytes` to `descriptor` (at `offset` when it is not
/// negative, with pwrite). EINTR is retried; EAGAIN waits until the descriptor
/// takes output again; a call that stores nothing (n == 0) stops with ENOSPC,
/// since writing on would never end.
TransferResult writeAll(int descriptor, std::string_view bytes, off_t offset = -1);

/// Reads up to `size` bytes into `buffer` (at `offset` when it is not
/// negative, with pread) until the buffer is full or the file ends. EINTR is
/// retried and EAGAIN waits for input. `done` below `size` with no error is
/// the end of the file.
TransferResult readFull(int descriptor, void* buffer, std::size_t size, off_t offset = -1);

/// One read of up to `size` bytes, as soon as some are there: EINTR is
/// retried and EAGAIN waits for input, so `done` 0 with no error is the end
/// of the input, never a descriptor that had nothing yet.
TransferResult readSome(int descriptor, void* buffer, std::size_t size);

/// Closes `descriptor` once; returns 0 or the errno of a failed close. EINTR
/// counts as closed: Linux has given the descriptor back by then, and closing
/// it again could close one that another open has just been given.
int closeDescriptor(int descriptor);

/// An open descriptor (or -1) and the duty to close it: closed when the
/// object goes, where a failed close is nobody's concern; close() says how
/// a close that counts went.
class FileDescriptor {
 public:
  explicit FileDescriptor(int descriptor = -1) : descriptor_(descriptor) {}
  FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.descriptor_) {
    other.descriptor_ = -1;
  }
  FileDescriptor& operator=(FileDescriptor&&) = delete;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (descriptor_ >= 0) closeDescriptor(descriptor_);
  }

  int get() const { return descriptor_; }

  /// Closes it now; returns 0 or the errno of a failed close.
  int close() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor >= 0 ? closeDescriptor(descriptor) : 0;
  }

 private:
  int descriptor_;
};

}  // namespace peltaro
