/*
 * Puts printed text into the Screen's cells, one character at a time, moving its cursor along.
 * Text passes through a switch that acts on control codes and stores the rest as cells in the
 * current attribute. Only the screen model changes here until newLine presents it to the device;
 * the bell alone goes straight out.
 */
#include "console/screen_output.h"

#include <algorithm>

#include "console/control_codes.h"

namespace peltaro {

void moveToNextLine(Screen& screen, CellAttribute attribute) {
  if (screen.cursorRow() >= kTextAreaRows) {
    screen.scrollTextArea(attribute);
    screen.setCursor(kTextAreaRows, 1);
  } else {
    screen.setCursor(screen.cursorRow() + 1, 1);
  }
}

void ScreenOutput::print(std::string_view text) {
  const int column = screen_.cursorColumn();
  // The fit rule: from column 70 there is room for 11 characters, so 12 start on a new line. At
  // column 81 the room is 0 and any text moves down, but an empty one does not. Text already at
  // column 1 stays and wraps.
  if (column > 1 && static_cast<int>(text.size()) > kScreenColumns + 1 - column) {
    moveToNextLine(screen_, attribute_);
  }
  write(text);
}

void ScreenOutput::write(std::string_view text) {
  for (char c : text) putCharacter(static_cast<std::uint8_t>(c));
}

void ScreenOutput::newLine() {
  moveToNextLine(screen_, attribute_);
  device_.present(screen_);
}

void ScreenOutput::tabTo(int column) {
  // A target left of the cursor is reached on the next line; one equal to it prints nothing. The
  // target must not exceed 81, the furthest the cursor gets; TextConsole passes 1-80.
  if (column < screen_.cursorColumn()) moveToNextLine(screen_, attribute_);
  while (screen_.cursorColumn() < column) putBlank();
}

void ScreenOutput::putCharacter(std::uint8_t c) {
  switch (c) {
    case kBell:
      device_.bell();
      return;
    case kTab:
      // The blank comes before the test, so a tab from a tab stop still moves on to the next one.
      do putBlank();
      while ((screen_.cursorColumn() - 1) % kTabWidth != 0);
      return;
    case kLineFeed:
    case kCarriageReturn:
      moveToNextLine(screen_, attribute_);
      return;
    case kHome:
      screen_.setCursor(1, 1);
      return;
    case kFormFeed:
      screen_.fill(Cell{' ', attribute_});
      screen_.setCursor(1, 1);
      return;
    case kCursorRight:
    case kCursorLeft:
    case kCursorUp:
    case kCursorDown:
      moveCursor(c);
      return;
    default:
      putPrintable(c);
  }
}

// The cursor moves stay inside the text area, but for the left move from
// column 1, which only row 25 refuses.
void ScreenOutput::moveCursor(std::uint8_t code) {
  const int row = screen_.cursorRow();
  // Column 81 counts as 80 for the sideways moves: left goes to 79, right to the next row. Up and
  // down keep the 81.
  const int column = std::min(screen_.cursorColumn(), kScreenColumns);
  switch (code) {
    case kCursorRight:
      if (column < kScreenColumns) {
        screen_.setCursor(row, column + 1);
      } else if (row < kTextAreaRows) {
        screen_.setCursor(row + 1, 1);
      }
      return;
    case kCursorLeft:
      if (column > 1) {
        screen_.setCursor(row, column - 1);
      } else if (row > 1 && row < kScreenRows) {
        screen_.setCursor(row - 1, kScreenColumns);
      }
      return;
    case kCursorUp:
      if (row >= 2 && row <= kTextAreaRows) screen_.setCursor(row - 1, screen_.cursorColumn());
      return;
    case kCursorDown:
      if (row <= kTextAreaRows - 1) screen_.setCursor(row + 1, screen_.cursorColumn());
      return;
    default:
      return;
  }
}

void ScreenOutput::putPrintable(std::uint8_t c) {
  // The wrap waits for the next character, so filling column 80 of row 24 does not scroll yet. It
  // must precede the store, since Screen refuses a cell in column 81.
  if (screen_.cursorColumn() > kScreenColumns) moveToNextLine(screen_, attribute_);
  screen_.set(screen_.cursorRow(), screen_.cursorColumn(), Cell{c, attribute_});
  screen_.setCursor(screen_.cursorRow(), screen_.cursorColumn() + 1);
}

}  // namespace peltaro
