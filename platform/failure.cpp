#include "platform/failure.h"

namespace peltaro {

std::string_view failureKindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::IllegalFunctionCall:
      return "IllegalFunctionCall";
    case FailureKind::InputPastEnd:
      return "InputPastEnd";
    case FailureKind::Overflow:
      return "Overflow";
    case FailureKind::TypeMismatch:
      return "TypeMismatch";
    case FailureKind::PathNotFound:
      return "PathNotFound";
    case FailureKind::CannotCreate:
      return "CannotCreate";
    case FailureKind::AccessError:
      return "AccessError";
    case FailureKind::BadRecordNumber:
      return "BadRecordNumber";
    case FailureKind::ReadWriteError:
      return "ReadWriteError";
    case FailureKind::DiskFull:
      return "DiskFull";
    case FailureKind::OutOfMemory:
      return "OutOfMemory";
    case FailureKind::Internal:
      return "Internal";
    case FailureKind::PartlyWritten:
      return "PartlyWritten";
  }
  return "Internal";
}

Failure::Failure(FailureKind kind, std::string operation, std::string file)
    : kind_(kind), operation_(std::move(operation)), file_(std::move(file)) {}

}  // namespace peltaro
