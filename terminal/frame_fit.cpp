/*
 * Tests the cases in order and the first match decides: whole frame, a form's notice, then a
 * window of printed rows.
 */
#include "terminal/frame_fit.h"

#include <algorithm>

namespace peltaro {

FrameFit fitFrame(ScreenSize frame, int rowsInUse, ScreenLayout layout, int cursorRow,
                  ScreenSize terminal) {
  const int needed = std::min(rowsInUse, frame.rows);
  if (terminal.columns >= frame.columns && terminal.rows >= needed) return {};
  if (layout == ScreenLayout::Form) return {true, 1};
  const int rows = std::max(terminal.rows, 1);
  const int lastRow = std::clamp(cursorRow, 1, frame.rows);
  // Row 24 on 23 rows gives 24 - 23 + 1 = 2.
  return {false, std::max(lastRow - rows + 1, 1)};
}

}  // namespace peltaro
