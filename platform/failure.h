#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace peltaro {

/// The kinds of failure an operation can stop with: the first four are the
/// program's own, the others the file failures.
enum class FailureKind {
  IllegalFunctionCall,
  InputPastEnd,
  Overflow,
  TypeMismatch,
  PathNotFound,
  CannotCreate,
  AccessError,
  BadRecordNumber,
  ReadWriteError,
  DiskFull,
  OutOfMemory,
  Internal,
  PartlyWritten,  ///< a write stopped part way and what it replaced could not be put back
};

/// What a file operation was doing when a system call failed: the same
/// errno means another kind of failure in each.
enum class FileStep {
  Open,            ///< opening a file that should be there
  Create,          ///< creating a new file
  Transfer,        ///< reading, writing, syncing or closing a file
  RecordTransfer,  ///< reading or writing a record of the user file at its offset
};

/// The kind of failure that `error` (an errno) means at `step`: a missing
/// directory or file, a refusal (permissions, a read-only file system, what
/// is no regular file), a full disk, a refused record position, or else an
/// I/O error (at an open, an access error; at a creation, cannot create).
FailureKind failureKindOf(FileStep step, int error);

/// The kind's name as written in the code, e.g. "IllegalFunctionCall".
std::string_view failureKindName(FailureKind kind);

/// The program's message for a kind of failure, e.g. "Illegal function call".
std::string_view failureMessage(FailureKind kind);

/// The system's reason for `error` ("Permission denied"), as strerror
/// gives it in the C locale.
std::string errorText(int error);

/// The line that names a system call's failure for the operator: `file`,
/// what could not be done to it and the system's reason for `error`, e.g.
/// "PELTARO.CFG could not be written: Permission denied".
std::string systemCause(std::string_view file, std::string_view notDone, int error);

/// What a failing operation throws. Nothing catches it but the program's
/// trap; `operation` and `file` tell where it happened, for the report of a
/// failure that no trap catches. `cause`, where the thrower knows it, is the
/// one line that says what really failed; the trap shows it under its fixed
/// screen, which names only the file it guards.
class Failure : public std::exception {
 public:
  Failure(FailureKind kind, std::string operation, std::string file = {}, std::string cause = {});

  FailureKind kind() const { return kind_; }
  const std::string& operation() const { return operation_; }
  const std::string& file() const { return file_; }
  /// Empty when the thrower knows nothing more than the kind.
  const std::string& cause() const { return cause_; }
  /// The kind's name; what the user is told is the program's to choose.
  const char* what() const noexcept override { return failureKindName(kind_).data(); }

 private:
  FailureKind kind_;
  std::string operation_;
  std::string file_;
  std::string cause_;
};

}  // namespace peltaro
