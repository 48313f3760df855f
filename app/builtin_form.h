#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "console/screen_image.h"

namespace peltaro {

/// The configuration form as a ScreenImage block (see console/screen_image.h),
/// to be drawn from cell 0: the title on rows 3-4 and five labelled entry
/// boxes on a shaded field over rows 6-23 (see FormBox).
ScreenImage builtInForm();

/// The form's entry boxes, top to bottom, which is the order they are asked in.
enum class FormBox { UsersFilePath, RealName, TimeLeft, Credits, Password };

/// Every box starts at this column and is 24 cells wide.
inline constexpr int kFormBoxColumn = 47;

/// The row of a box: 8, 11, 14, 17 or 20, a label row and a shadow row apart.
constexpr int formBoxRow(FormBox box) { return 8 + 3 * static_cast<int>(box); }

/// The form's label of a box as the form shows it on the box's row, ": "
/// at its end included.
std::string formBoxLabel(FormBox box);

}  // namespace peltaro
