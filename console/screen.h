#pragma once

#include <array>
#include <cstdint>

#include "console/cell.h"

namespace peltaro {

/// Rows 1-24 scroll; row 25 never does.
inline constexpr int kTextAreaRows = 24;

/// What a display smaller than the screen shows of it.
enum class ScreenLayout {
  Lines,  ///< printed lines: what fits, the rows up to the print position in view
  Form,   ///< a form typed into where it stands: shown whole or not at all
};

/// The 80x25 cells of the text screen and its cursor, as the operator should
/// see them. Rows and columns count from 1; the cursor column may be 81,
/// meaning "after the last column". A cell or position outside the screen
/// is refused with Failure(IllegalFunctionCall) and changes nothing.
class Screen {
 public:
  Screen() { cells_.fill(Cell{}); }

  const std::array<Cell, kScreenCells>& cells() const { return cells_; }
  const Cell& at(int row, int column) const { return cells_[checkedIndex(row, column)]; }
  void set(int row, int column, Cell cell) { cells_[checkedIndex(row, column)] = cell; }
  void setIndex(int cellIndex, Cell cell);
  void fill(Cell cell) { cells_.fill(cell); }

  /// Moves rows 2-24 up one row and blanks row 24 in `attribute`; row 25 stays.
  void scrollTextArea(std::uint8_t attribute);

  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  /// Row 1-25, column 1-81.
  void setCursor(int row, int column);
  /// Where the terminal should show the cursor, and in which shape.
  int shownRow() const { return shownRow_; }
  int shownColumn() const { return shownColumn_; }
  CursorShape cursorShape() const { return cursorShape_; }
  /// Row 1-25, column 1-80: the cell the cursor is shown on.
  void showCursor(int row, int column, CursorShape shape);
  void hideCursor() { cursorShape_ = CursorShape::Hidden; }

  ScreenLayout layout() const { return layout_; }
  void setLayout(ScreenLayout layout) { layout_ = layout; }

  static int index(int row, int column) { return (row - 1) * kScreenColumns + (column - 1); }

 private:
  static int checkedIndex(int row, int column);

  std::array<Cell, kScreenCells> cells_;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  int shownRow_ = 1;
  int shownColumn_ = 1;
  CursorShape cursorShape_ = CursorShape::Hidden;
  ScreenLayout layout_ = ScreenLayout::Lines;
};

}  // namespace peltaro
