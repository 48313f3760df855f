/*
 * Maps each kind of failure to the fixed text shown for it; the views point at string literals, so
 * they stay valid for the whole run.
 */
#include "console/failure_message.h"

namespace peltaro {

std::string_view failureMessage(FailureKind kind) {
  // Without a default label, compilers that check switches over enums can warn when a new kind has
  // no case here.
  switch (kind) {
    case FailureKind::IllegalFunctionCall:
      return "Illegal function call";
    case FailureKind::InputPastEnd:
      return "Input past end of file";
    case FailureKind::Overflow:
      return "Overflow";
    case FailureKind::TypeMismatch:
      return "Type mismatch";
    case FailureKind::PathNotFound:
      return "Path not found";
    case FailureKind::CannotCreate:
      return "Cannot create file";
    case FailureKind::AccessError:
      return "Path/File access error";
    case FailureKind::BadRecordNumber:
      return "Bad record number";
    case FailureKind::ReadWriteError:
      return "Device I/O error";
    case FailureKind::DiskFull:
      return "Disk full";
    case FailureKind::OutOfMemory:
      return "Out of memory";
    case FailureKind::Internal:
      return "Internal error";
    case FailureKind::PartlyWritten:
      return "Record partly written";
  }
  // Reached only by a value that matches no case, which then reads like Internal.
  return "Internal error";
}

}  // namespace peltaro
