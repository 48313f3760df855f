/*
 * Tests the bounds of Screen: the last valid cell and cursor positions are accepted, and those
 * just outside are refused with the right failure. All steps work on one Screen, so the closing
 * checks can show that the refused calls left its state alone.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/failure.h"

namespace peltaro {
namespace {

void expectIllegal(const std::function<void()>& operation) {
  try {
    operation();
    // Reached only if the operation returned normally; ADD_FAILURE records this without throwing.
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::IllegalFunctionCall);
  }
}

TEST(Screen, RefusesCellsAndCursorPositionsOutsideTheScreen) {
  Screen screen;
  screen.set(25, 80, Cell{'z', 0x07});
  // The same cell as row 25, column 80: 24 * 80 + 79 = 1999, so y replaces z.
  screen.setIndex(kScreenCells - 1, Cell{'y', 0x07});
  EXPECT_EQ(screen.at(25, 80).character, 'y');
  screen.setCursor(25, 81);  // after the last column is a print position
  screen.showCursor(25, 80, CursorShape::Overwrite);

  // {1, 81} needs the column check: its plain index is 80, a valid cell at the start of row 2.
  struct Case {
    int row;
    int column;
  } cells[] = {{26, 1}, {0, 1}, {1, 0}, {1, 81}, {-1, 40}};
  for (const Case& c : cells) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
    expectIllegal([&] { screen.set(c.row, c.column, Cell{'x', 0x07}); });
    expectIllegal([&] { (void)screen.at(c.row, c.column); });
    expectIllegal([&] { screen.showCursor(c.row, c.column, CursorShape::Insert); });
  }
  for (const int index : {-1, kScreenCells}) {
    SCOPED_TRACE(index);
    expectIllegal([&] { screen.setIndex(index, Cell{'x', 0x07}); });
  }
  expectIllegal([&] { screen.setCursor(26, 1); });
  expectIllegal([&] { screen.setCursor(1, 82); });
  expectIllegal([&] { screen.setCursor(0, 1); });
  // Nothing refused was stored.
  EXPECT_EQ(screen.cursorRow(), 25);
  EXPECT_EQ(screen.cursorColumn(), 81);
  EXPECT_EQ(screen.shownRow(), 25);
  EXPECT_EQ(screen.cursorShape(), CursorShape::Overwrite);
  // Stops before the last cell, which holds the y stored above.
  for (int index = 0; index < kScreenCells - 1; ++index) {
    ASSERT_EQ(screen.cells()[index], Cell{}) << index;
  }
}

}  // namespace
}  // namespace peltaro
