#pragma once

// The cursor moves the renderer sends, the shortest that gets there:
//
//   ESC[r;cH  ESC[rH  ESC[H   to row r, column c (from 1); the column and
//                             then the row may be left out when they are 1
//   ESC[nA / ESC[nB           up / down n rows (ESC[A, ESC[B for one)
//   ESC[nC / ESC[nD           right / left n columns (ESC[C, ESC[D for one)
//   BS (8)                    left one column, never past the first
//
// No CR or LF: the terminal's output processing is left as found, and may
// turn either into something else.

#include <optional>
#include <string>

namespace peltaro {

/// Where the terminal's cursor is, as far as it is known (row and column from 1).
struct KnownPosition {
  std::optional<int> row;
  std::optional<int> column;
};

/// The shortest bytes that take the cursor from `from` to `row` and
/// `column` (from 1): an absolute move, or moves relative to where it is
/// when both of its coordinates are known. Empty when it is there already.
std::string cursorMove(const KnownPosition& from, int row, int column);

}  // namespace peltaro
