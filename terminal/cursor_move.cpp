/*
 * Builds an absolute move and, when both coordinates are known, a vertical and a horizontal step
 * as well, then returns the shorter string.
 */
#include "terminal/cursor_move.h"

#include <cstdlib>

#include "console/control_codes.h"

namespace peltaro {
namespace {

// Backspaces are no longer than ESC[nD for this many columns.
constexpr int kMostBackspaces = 4;

std::string absoluteMove(int row, int column) {
  std::string out = "\x1b[";
  // Row 1 is still written when a column follows, as in ESC[1;7H.
  if (row != 1 || column != 1) out += std::to_string(row);
  if (column != 1) out += ';' + std::to_string(column);
  out += 'H';
  return out;
}

// `distance` steps by `final` (A B C D), the count left out for one.
std::string relativeSteps(int distance, char final) {
  std::string out = "\x1b[";
  if (distance != 1) out += std::to_string(distance);
  out += final;
  return out;
}

std::string verticalMove(int from, int to) {
  if (from == to) return {};
  return relativeSteps(std::abs(to - from), to < from ? 'A' : 'B');
}

std::string horizontalMove(int from, int to) {
  if (from == to) return {};
  if (to > from) return relativeSteps(to - from, 'C');
  const int distance = from - to;
  if (distance <= kMostBackspaces)
    return std::string(static_cast<std::size_t>(distance), static_cast<char>(kBackspace));
  return relativeSteps(distance, 'D');
}

}  // namespace

std::string cursorMove(const KnownPosition& from, int row, int column) {
  // An unknown coordinate equals no number, so nothing is skipped on a guess.
  if (from.row == row && from.column == column) return {};
  std::string absolute = absoluteMove(row, column);
  if (!from.row || !from.column) return absolute;
  std::string relative = verticalMove(*from.row, row) + horizontalMove(*from.column, column);
  // A tie goes to the absolute move. From 11,50 to 14,40 the steps take 4 + 5 bytes against 8 for
  // ESC[14;40H.
  return relative.size() < absolute.size() ? relative : absolute;
}

}  // namespace peltaro
