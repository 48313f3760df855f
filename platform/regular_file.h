#pragma once

#include <sys/types.h>

namespace peltaro {

/// Opens `path` as open(2) does with `flags` (EINTR retried), but without
/// waiting on a FIFO or a device, and only if it is a regular file: anything
/// else is closed again and refused with errno EISDIR for a directory and
/// EINVAL for the rest. The descriptor comes back blocking. Returns the
/// descriptor, or -1 with errno set.
int openRegularFile(const char* path, int flags, mode_t mode = 0);

}  // namespace peltaro
