#pragma once

#include <cstdint>
#include <span>

#include "console/screen_image.h"

namespace peltaro {

/// The configuration form as a ScreenImage block (see console/screen_image.h),
/// to be drawn from cell 0: the title on rows 3-4 and five labelled entry
/// boxes on a shaded field over rows 6-23. Its entry boxes are at column 47
/// of rows 8, 11, 14, 17 and 20, 24 cells wide.
ScreenImage builtInForm();

}  // namespace peltaro
