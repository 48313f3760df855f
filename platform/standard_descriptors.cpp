#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/failure.h"
#include "platform/system_call.h"

namespace peltaro {

namespace {

constexpr const char* kNullDevice = "/dev/null";

}  // namespace

void guardStandardDescriptors() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    // Descriptors below this one are open by now, so open() returns exactly
    // this one; dup2 only guards against that reasoning being wrong. No
    // O_CLOEXEC: these stand in for the standard streams of any child too.
    int opened = retryOnInterrupt([] { return ::open(kNullDevice, O_RDWR); });
    if (opened == -1) {
      throw Failure(FailureKind::AccessError, "guardStandardDescriptors", kNullDevice);
    }
    if (opened != descriptor) {
      const int duplicated = retryOnInterrupt([&] { return ::dup2(opened, descriptor); });
      closeDescriptor(opened);
      if (duplicated == -1) {
        throw Failure(FailureKind::AccessError, "guardStandardDescriptors", kNullDevice);
      }
    }
  }
}

}  // namespace peltaro
