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

/// The kind's name as written in the code, e.g. "IllegalFunctionCall".
std::string_view failureKindName(FailureKind kind);

/// The program's message for a kind of failure, e.g. "Illegal function call".
std::string_view failureMessage(FailureKind kind);

/// What a failing operation throws. Nothing catches it but the program's
/// trap; `operation` and `file` tell where it happened, for the report of a
/// failure that no trap catches.
class Failure : public std::exception {
 public:
  Failure(FailureKind kind, std::string operation, std::string file = {});

  FailureKind kind() const { return kind_; }
  const std::string& operation() const { return operation_; }
  const std::string& file() const { return file_; }
  /// The kind's name; what the user is told is the program's to choose.
  const char* what() const noexcept override { return failureKindName(kind_).data(); }

 private:
  FailureKind kind_;
  std::string operation_;
  std::string file_;
};

}  // namespace peltaro
