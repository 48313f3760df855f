/*
 * Pins the exact wording of the failure messages, and checks that a Failure's own what() text is
 * the name of its kind rather than that message.
 */
#include "console/failure_message.h"

#include <gtest/gtest.h>

#include <string_view>

#include "platform/failure.h"

namespace peltaro {
namespace {

TEST(FailureMessage, EachKindHasTheProgramsText) {
  // The table is kept by hand: a kind added to the enum is not tested until it gets a row here.
  const struct {
    FailureKind kind;
    std::string_view message;
  } cases[] = {
      // The program's own failures.
      {FailureKind::IllegalFunctionCall, "Illegal function call"},
      {FailureKind::InputPastEnd, "Input past end of file"},
      {FailureKind::Overflow, "Overflow"},
      {FailureKind::TypeMismatch, "Type mismatch"},
      // The file failures.
      {FailureKind::PathNotFound, "Path not found"},
      {FailureKind::CannotCreate, "Cannot create file"},
      {FailureKind::AccessError, "Path/File access error"},
      {FailureKind::BadRecordNumber, "Bad record number"},
      {FailureKind::ReadWriteError, "Device I/O error"},
      {FailureKind::DiskFull, "Disk full"},
      {FailureKind::OutOfMemory, "Out of memory"},
      {FailureKind::Internal, "Internal error"},
      {FailureKind::PartlyWritten, "Record partly written"},
  };
  for (const auto& c : cases) {
    // Names the kind in the output when a row fails, as the loop shares one expectation.
    SCOPED_TRACE(failureKindName(c.kind));
    EXPECT_EQ(failureMessage(c.kind), c.message);
  }
}

TEST(FailureMessage, TheFailureItselfNamesOnlyItsKind) {
  const Failure failure(FailureKind::PathNotFound, "open", "USERS.DAT");
  // Neither the operation nor the file name given above may appear in what().
  EXPECT_STREQ(failure.what(), "PathNotFound");
}

}  // namespace
}  // namespace peltaro
