#include "platform/failure.h"

#include <gtest/gtest.h>

namespace peltaro {
namespace {

// The words for each kind are tested where the operator reads them, in the
// program's report of a failure (app/program_test.cpp).
TEST(FailureMessage, TheFailureItselfNamesOnlyItsKind) {
  const Failure failure(FailureKind::PathNotFound, "open", "USERS.DAT");
  EXPECT_STREQ(failure.what(), "PathNotFound");
}

}  // namespace
}  // namespace peltaro
