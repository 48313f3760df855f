#pragma once

#include <cstddef>
#include <string_view>

#include "console/screen.h"

namespace peltaro {

/// Where a line being typed stands on the screen. It starts where the cursor
/// stood and runs on row by row; a line begun on row 25 goes on, as printed
/// text does, at row 24 once the text area has scrolled.
class LineOnScreen {
 public:
  struct Place {
    int row;
    int column;
  };

  /// A new line starting at `start` (column 1-80).
  void start(Place start);

  /// Where the character at `offset` stands: a question that changes
  /// nothing. Past row 24 the row is off the screen until scrollToShow
  /// makes room; a start that scrolled off the top gives rows below 1.
  Place placeOf(std::size_t offset) const;

  /// Scrolls the text area (blanked in `attribute`) until the character at
  /// `offset` is on it, the line's start going up with it.
  void scrollToShow(std::size_t offset, Screen& screen, CellAttribute attribute);

  /// Draws `line` in `attribute`, blanking what is left of a line that was
  /// `oldLength` long, scrolling as far as it reaches.
  void draw(std::string_view line, std::size_t oldLength, Screen& screen, CellAttribute attribute);

 private:
  Place start_{1, 1};
  // The part of the line in the text area: all of it, unless it started on
  // row 25; where it starts in the line and on the screen.
  std::size_t bodyOffset_ = 0;
  Place body_{1, 1};
};

}  // namespace peltaro
