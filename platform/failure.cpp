#include "platform/failure.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include "platform/system_call.h"

namespace peltaro {
namespace {

// Every kind once, in the enumeration's order: its name in the code and the
// words the operator reads.
struct KindWords {
  FailureKind kind;
  // Must view a zero-terminated literal, since Failure::what() hands out its data() as a C string.
  std::string_view name;
  std::string_view message;
};

constexpr std::array kKindWords{
    KindWords{FailureKind::IllegalFunctionCall, "IllegalFunctionCall", "Illegal function call"},
    KindWords{FailureKind::InputPastEnd, "InputPastEnd", "Input past end of file"},
    KindWords{FailureKind::Overflow, "Overflow", "Overflow"},
    KindWords{FailureKind::TypeMismatch, "TypeMismatch", "Type mismatch"},
    KindWords{FailureKind::PathNotFound, "PathNotFound", "Path not found"},
    KindWords{FailureKind::CannotCreate, "CannotCreate", "Cannot create file"},
    KindWords{FailureKind::AccessError, "AccessError", "Path/File access error"},
    KindWords{FailureKind::BadRecordNumber, "BadRecordNumber", "Bad record number"},
    KindWords{FailureKind::ReadWriteError, "ReadWriteError", "Device I/O error"},
    KindWords{FailureKind::DiskFull, "DiskFull", "Disk full"},
    KindWords{FailureKind::OutOfMemory, "OutOfMemory", "Out of memory"},
    KindWords{FailureKind::Internal, "Internal", "Internal error"},
    KindWords{FailureKind::PartlyWritten, "PartlyWritten", "Record partly written"},
};

constexpr bool inEnumerationOrder() {
  for (std::size_t i = 0; i < kKindWords.size(); ++i) {
    if (static_cast<std::size_t>(kKindWords[i].kind) != i) return false;
  }
  // The loop alone would accept a table lacking its final rows; requiring PartlyWritten, the last
  // enumerator, at the end rules that out.
  return kKindWords.back().kind == FailureKind::PartlyWritten;
}
static_assert(inEnumerationOrder(), "one row per failure kind, in the enumeration's order");

// A value outside the enumeration reads as an internal error.
const KindWords& wordsFor(FailureKind kind) {
  // A negative value converts to a huge index, so the one upper-bound test below catches it too.
  const auto index = static_cast<std::size_t>(kind);
  return index < kKindWords.size() ? kKindWords[index]
                                   : kKindWords[static_cast<std::size_t>(FailureKind::Internal)];
}

}  // namespace

FailureKind failureKindOf(FileStep step, int error) {
  const bool full = error == ENOSPC || error == EDQUOT || error == EFBIG;
  switch (step) {
    case FileStep::Open:
    case FileStep::Create:
      if (error == ENOENT || error == ENOTDIR) return FailureKind::PathNotFound;
      // A directory, a device or a FIFO refused by the regular-file open,
      // a running program's file, a link not followed.
      if (isAccessRefused(error) || error == EISDIR || error == EINVAL || error == ETXTBSY ||
          error == ELOOP) {
        return FailureKind::AccessError;
      }
      if (full) return FailureKind::DiskFull;
      return step == FileStep::Create ? FailureKind::CannotCreate : FailureKind::AccessError;
    case FileStep::RecordTransfer:
      // A descriptor opened without the direction needed; a position the
      // system refuses.
      if (error == EBADF) return FailureKind::AccessError;
      if (error == EINVAL || error == ESPIPE || error == EOVERFLOW) {
        return FailureKind::BadRecordNumber;
      }
      break;
    case FileStep::Transfer:
      break;
  }
  return full ? FailureKind::DiskFull : FailureKind::ReadWriteError;
}

std::string_view failureKindName(FailureKind kind) { return wordsFor(kind).name; }

std::string_view failureMessage(FailureKind kind) { return wordsFor(kind).message; }

std::string errorText(int error) {
  // The program sets no locale, so the system's reason is its English text;
  // taken straight from the C library's table, with no message catalogue
  // consulted on the way.
  if (const char* text = ::strerrordesc_np(error)) return text;
  std::string text = "Unknown error ";
  text += std::to_string(error);
  return text;
}

std::string systemCause(std::string_view file, std::string_view notDone, int error) {
  std::string cause(file);
  cause += " could not be ";
  cause += notDone;
  cause += ": ";
  cause += errorText(error);
  return cause;
}

Failure::Failure(FailureKind kind, std::string operation, std::string file, std::string cause)
    : kind_(kind),
      operation_(std::move(operation)),
      file_(std::move(file)),
      cause_(std::move(cause)) {}

}  // namespace peltaro
