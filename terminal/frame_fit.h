#pragma once

#include "console/screen.h"
#include "terminal/renderer.h"

namespace peltaro {

/// What a terminal shows of a frame.
struct FrameFit {
  bool notice = false;  ///< the notice of the two sizes stands in the frame's place
  int firstRow = 1;     ///< otherwise the frame's rows from this one (from 1), as many as fit

  friend bool operator==(const FrameFit&, const FrameFit&) = default;
};

/// What a frame of `frame` size, of which only the top `rowsInUse` rows are
/// ever written, shows on a terminal of `terminal` size. A terminal with every
/// column and every row in use shows it whole, from its top. On a smaller one
/// a form gives way to the notice; printed lines show what fits, their top
/// rows unless the print position, on `cursorRow`, lies below them: then the
/// rows that end with it, the last lines printed.
FrameFit fitFrame(ScreenSize frame, int rowsInUse, ScreenLayout layout, int cursorRow,
                  ScreenSize terminal);

}  // namespace peltaro
