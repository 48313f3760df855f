/*
 * Checks the offset arithmetic of a typed line, its scrolling and its redrawing on a bare Screen,
 * with no console or device behind it.
 */
#include "console/line_on_screen.h"

#include <gtest/gtest.h>

#include "testing/row_text.h"

namespace peltaro {
namespace {

using Place = LineOnScreen::Place;

void expectPlace(const LineOnScreen& line, std::size_t offset, Place expected) {
  SCOPED_TRACE(offset);
  const Place place = line.placeOf(offset);
  EXPECT_EQ(place.row, expected.row);
  EXPECT_EQ(place.column, expected.column);
}

TEST(LineOnScreen, WhereAnOffsetStandsIsAskedWithoutScrolling) {
  Screen screen;
  screen.set(24, 1, Cell{'A', 0x07});
  LineOnScreen line;
  line.start({24, 75});
  expectPlace(line, 0, {24, 75});
  // Columns 75-80 hold offsets 0-5, so offset 6 is the first to wrap.
  expectPlace(line, 5, {24, 80});
  expectPlace(line, 6, {25, 1});  // off the text area until it scrolls
  const Screen before = screen;
  (void)line.placeOf(6);
  EXPECT_EQ(screen.cells(), before.cells());

  line.scrollToShow(6, screen, 0x07);
  expectPlace(line, 0, {23, 75});
  expectPlace(line, 6, {24, 1});
  // The marker set on row 24 went up exactly one row, as the line's start did.
  EXPECT_EQ(rowText(screen, 23), "A");
  // Already shown: no second scroll.
  line.scrollToShow(6, screen, 0x07);
  EXPECT_EQ(rowText(screen, 23), "A");
}

TEST(LineOnScreen, ALineBegunOnRow25GoesOnAtRow24) {
  Screen screen;
  LineOnScreen line;
  line.start({25, 71});
  expectPlace(line, 9, {25, 80});
  // Row 25 itself never scrolls.
  line.scrollToShow(9, screen, 0x07);
  expectPlace(line, 9, {25, 80});
  // Offsets 0-9 fill columns 71-80; offset 10 needs one scroll, which leaves the start on row 25.
  line.scrollToShow(10, screen, 0x07);
  expectPlace(line, 10, {24, 1});
  expectPlace(line, 0, {25, 71});
}

TEST(LineOnScreen, DrawingBlanksWhatALongerLineLeft) {
  Screen screen;
  LineOnScreen line;
  line.start({3, 10});
  line.draw("abcdef", 0, screen, 0x1E);
  line.draw("ab", 6, screen, 0x1E);
  EXPECT_EQ(rowText(screen, 3), std::string(9, ' ') + "ab");
  // Column 15 held the "f", offset 5 from column 10; its blank must carry the drawing attribute
  // too.
  EXPECT_EQ(screen.at(3, 15).attribute, 0x1E);
}

}  // namespace
}  // namespace peltaro
