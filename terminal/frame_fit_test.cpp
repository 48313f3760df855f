/*
 * Runs one table of cases through fitFrame with the frame size and the rows in use held fixed, so
 * that cases differ only in layout, print position and terminal size. The loop compares both
 * fields of each result with the expected ones.
 */
#include "terminal/frame_fit.h"

#include <gtest/gtest.h>

namespace peltaro {
namespace {

constexpr ScreenSize kPcScreen{kScreenRows, kScreenColumns};
// Equal to from(1), so for printed lines a result of kWhole does not tell a whole frame from a
// window that starts at the top.
constexpr FrameFit kWhole{false, 1};
constexpr FrameFit kNotice{true, 1};
constexpr FrameFit from(int row) { return {false, row}; }

TEST(FrameFitTest, EveryColumnAndTheRowsInUseShowTheScreenWhole) {
  const struct {
    const char* name;
    ScreenLayout layout;
    // Only printed lines depend on it; a form's result is settled before it is read.
    int cursorRow;
    // Rows come first here but last in the names: "80x23" is {23, 80}.
    ScreenSize terminal;  // rows, columns
    FrameFit expected;
  } cases[] = {
      // A form: whole from 80 columns and 24 rows, the notice one short of either.
      {"80x24, the default of xterm, tmux, screen, ssh", ScreenLayout::Form, 20, {24, 80}, kWhole},
      {"80x25", ScreenLayout::Form, 20, {25, 80}, kWhole},
      {"81x26", ScreenLayout::Form, 20, {26, 81}, kWhole},
      {"200x60", ScreenLayout::Form, 8, {60, 200}, kWhole},
      {"80x23", ScreenLayout::Form, 8, {23, 80}, kNotice},
      {"79x25", ScreenLayout::Form, 8, {25, 79}, kNotice},
      {"79x24", ScreenLayout::Form, 8, {24, 79}, kNotice},
      {"60x30: rows to spare, columns too few", ScreenLayout::Form, 8, {30, 60}, kNotice},
      {"40x10", ScreenLayout::Form, 8, {10, 40}, kNotice},
      // Printed lines: never the notice; the top rows, or those up to the
      // print position when it lies below them.
      {"lines at 80x24", ScreenLayout::Lines, 24, {24, 80}, kWhole},
      {"lines at 60x30", ScreenLayout::Lines, 10, {30, 60}, from(1)},
      {"lines at 79x25", ScreenLayout::Lines, 24, {25, 79}, from(1)},
      {"lines at 80x23, position on row 23", ScreenLayout::Lines, 23, {23, 80}, from(1)},
      {"lines at 80x23, position on row 24", ScreenLayout::Lines, 24, {23, 80}, from(2)},
      {"lines at 40x10, position on row 10", ScreenLayout::Lines, 10, {10, 40}, from(1)},
      {"lines at 40x10, position on row 11", ScreenLayout::Lines, 11, {10, 40}, from(2)},
      {"lines at 40x10, the prompt under the last box",
       ScreenLayout::Lines,
       22,
       {10, 40},
       from(13)},
      {"lines on one row", ScreenLayout::Lines, 24, {1, 80}, from(24)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Passing the rows in use apart from the frame's own is what lets 24 rows count as whole.
    const FrameFit fit = fitFrame(kPcScreen, kTextAreaRows, c.layout, c.cursorRow, c.terminal);
    // Non-fatal checks on single fields: a failure names the field, and the remaining cases still
    // run.
    EXPECT_EQ(fit.notice, c.expected.notice);
    EXPECT_EQ(fit.firstRow, c.expected.firstRow);
  }
}

}  // namespace
}  // namespace peltaro
