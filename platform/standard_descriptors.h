#pragma once

namespace peltaro {

/// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
/// no file opened later takes their place and receives console output or is
/// read as the keyboard. Throws Failure(AccessError) if /dev/null cannot be opened.
void guardStandardDescriptors();

}  // namespace peltaro
