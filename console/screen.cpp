/*
 * Keeps the cells and two cursor positions, the print position and the one shown, and throws
 * IllegalFunctionCall for positions out of range before changing anything.
 */
#include "console/screen.h"

#include <algorithm>

#include "platform/failure.h"

namespace peltaro {
namespace {

void require(bool inside, const char* operation) {
  if (!inside) throw Failure(FailureKind::IllegalFunctionCall, operation);
}

bool isRow(int row) { return row >= 1 && row <= kScreenRows; }

}  // namespace

int Screen::checkedIndex(int row, int column) {
  require(isRow(row) && column >= 1 && column <= kScreenColumns, "screen cell");
  return index(row, column);
}

void Screen::setIndex(int cellIndex, Cell cell) {
  require(cellIndex >= 0 && cellIndex < kScreenCells, "screen cell");
  cells_[cellIndex] = cell;
}

void Screen::setCursor(int row, int column) {
  // One column past the last is allowed: after text that fills a row, the print position stands at
  // 81.
  require(isRow(row) && column >= 1 && column <= kScreenColumns + 1, "cursor position");
  cursorRow_ = row;
  cursorColumn_ = column;
}

void Screen::showCursor(int row, int column, CursorShape shape) {
  // Called only for its range check; unlike the print position, the shown cursor must stand on a
  // real cell.
  checkedIndex(row, column);
  shownRow_ = row;
  shownColumn_ = column;
  cursorShape_ = shape;
}

void Screen::scrollTextArea(std::uint8_t attribute) {
  auto rowStart = [this](int row) { return cells_.begin() + index(row, 1); };
  // Rows 2 to 24 move up one; copying forwards is correct for this overlap because the target
  // starts before the source. Row 25 is left alone.
  std::copy(rowStart(2), rowStart(kTextAreaRows + 1), rowStart(1));
  std::fill(rowStart(kTextAreaRows), rowStart(kTextAreaRows + 1), Cell{' ', attribute});
}

}  // namespace peltaro
