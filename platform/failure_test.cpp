#include "platform/failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace peltaro {
namespace {

// The words for each kind are tested where the operator reads them, in the
// program's report of a failure (app/program_test.cpp).
TEST(FailureMessage, TheFailureItselfNamesOnlyItsKind) {
  const Failure failure(FailureKind::PathNotFound, "open", "USERS.DAT");
  EXPECT_STREQ(failure.what(), "PathNotFound");
}

TEST(FailureKindOf, OneErrnoMeansOneKindAtEachStep) {
  const struct {
    FileStep step;
    int error;
    FailureKind kind;
  } cases[] = {
      // Opening: what is missing, what is refused, and the rest.
      {FileStep::Open, ENOENT, FailureKind::PathNotFound},
      {FileStep::Open, ENOTDIR, FailureKind::PathNotFound},
      {FileStep::Open, EACCES, FailureKind::AccessError},
      {FileStep::Open, EROFS, FailureKind::AccessError},
      {FileStep::Open, EINVAL, FailureKind::AccessError},
      {FileStep::Open, ELOOP, FailureKind::AccessError},
      {FileStep::Open, EMFILE, FailureKind::AccessError},
      // Creating: the same, but the rest is a file that cannot be created.
      {FileStep::Create, ENOENT, FailureKind::PathNotFound},
      {FileStep::Create, EPERM, FailureKind::AccessError},
      {FileStep::Create, EDQUOT, FailureKind::DiskFull},
      {FileStep::Create, EMFILE, FailureKind::CannotCreate},
      // Reading, writing, syncing, closing.
      {FileStep::Transfer, ENOSPC, FailureKind::DiskFull},
      {FileStep::Transfer, EFBIG, FailureKind::DiskFull},
      {FileStep::Transfer, EIO, FailureKind::ReadWriteError},
      {FileStep::Transfer, EBADF, FailureKind::ReadWriteError},
      // A record at its offset: the direction the file was opened in, and
      // the position.
      {FileStep::RecordTransfer, EBADF, FailureKind::AccessError},
      {FileStep::RecordTransfer, EINVAL, FailureKind::BadRecordNumber},
      {FileStep::RecordTransfer, EOVERFLOW, FailureKind::BadRecordNumber},
      {FileStep::RecordTransfer, EIO, FailureKind::ReadWriteError},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(row.step)) + " " + strerrorname_np(row.error));
    EXPECT_EQ(failureKindOf(row.step, row.error), row.kind);
  }
}

}  // namespace
}  // namespace peltaro
