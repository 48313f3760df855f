#include "console/console_device.h"

#include "platform/failure.h"

namespace peltaro {

std::optional<Key> ConsoleDevice::readKey(bool /*wait*/) {
  // A device overrides one of the two forms; reaching this means it did neither.
  throw Failure(FailureKind::Internal, "readKey");
}

}  // namespace peltaro
