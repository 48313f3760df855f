/*
 * Turns offsets in a typed line into screen cells and draws the line there. Cells on row 25 stay
 * put, while the body in the text area moves up one row with each scroll. That is why draw scrolls
 * before it asks for a place.
 */
#include "console/line_on_screen.h"

#include <algorithm>
#include <cstdint>

namespace peltaro {

void LineOnScreen::start(Place start) {
  start_ = start;
  if (start.row == kScreenRows) {
    // From column 47, 81 - 47 = 34 cells are left, so offset 34 opens the body. Its row 25 is
    // provisional: showing that offset scrolls once and brings it to row 24.
    bodyOffset_ = static_cast<std::size_t>(kScreenColumns + 1 - start.column);
    body_ = {kScreenRows, 1};
  } else {
    bodyOffset_ = 0;
    body_ = start;
  }
}

LineOnScreen::Place LineOnScreen::placeOf(std::size_t offset) const {
  if (offset < bodyOffset_) return {kScreenRows, start_.column + static_cast<int>(offset)};
  const int linear = body_.column - 1 + static_cast<int>(offset - bodyOffset_);
  return {body_.row + linear / kScreenColumns, linear % kScreenColumns + 1};
}

void LineOnScreen::scrollToShow(std::size_t offset, Screen& screen, CellAttribute attribute) {
  // Row 25 never scrolls.
  if (offset < bodyOffset_) return;
  for (int row = placeOf(offset).row; row > kTextAreaRows; --row) {
    screen.scrollTextArea(attribute);
    --body_.row;
  }
}

void LineOnScreen::draw(std::string_view line, std::size_t oldLength, Screen& screen,
                        CellAttribute attribute) {
  const std::size_t length = std::max(line.size(), oldLength);
  for (std::size_t k = 0; k < length; ++k) {
    scrollToShow(k, screen, attribute);
    const Place place = placeOf(k);
    // The first rows of a long line may have scrolled off the top and have no cell.
    if (place.row < 1 || place.row > kScreenRows) continue;
    const std::uint8_t character =
        k < line.size() ? static_cast<std::uint8_t>(line[k]) : std::uint8_t{0x20};
    screen.set(place.row, place.column, Cell{character, attribute});
  }
}

}  // namespace peltaro
