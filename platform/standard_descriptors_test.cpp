#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace peltaro {
namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// In a child: closes the standard descriptors named in `closedMask` (bit 0
// for descriptor 0, ...), guards them and checks the outcome. The child's
// standard streams may be gone, so the exit code is the report: 0 when all
// is well, 10 + d when descriptor d is wrong, 20 when the next descriptor
// opened is one of 0-2 (a runner may hold descriptors above 2 open).
int guardInChild(unsigned closedMask) {
  const pid_t child = ::fork();
  if (child == 0) {
    struct stat before[3];
    struct stat null;
    if (::stat("/dev/null", &null) != 0) {
      _exit(30);
    }
    for (int d = 0; d < 3; ++d) {
      if (::fstat(d, &before[d]) != 0) {
        _exit(31);  // the test runner itself must have them open
      }
    }
    for (int d = 0; d < 3; ++d) {
      if (closedMask & (1u << d)) {
        ::close(d);
      }
    }
    try {
      guardStandardDescriptors();
    } catch (...) {
      _exit(32);
    }
    for (int d = 0; d < 3; ++d) {
      struct stat now;
      const bool wasClosed = (closedMask & (1u << d)) != 0;
      if (::fstat(d, &now) != 0 || !sameFile(now, wasClosed ? null : before[d])) {
        _exit(10 + d);
      }
    }
    const int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    _exit(next > 2 ? 0 : 20);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StandardDescriptorsTest, ClosedOnesGetTheNullDeviceAndOpenOnesStay) {
  // The runner's own 0-2 may already be /dev/null; the check on the
  // untouched ones then still holds, as they must be the same files.
  for (unsigned mask : {0u, 1u, 2u, 4u, 6u, 5u, 7u}) {
    SCOPED_TRACE(testing::Message() << "closed mask " << mask);
    EXPECT_EQ(guardInChild(mask), 0);
  }
}

}  // namespace
}  // namespace peltaro
