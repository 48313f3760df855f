#pragma once

#include <cstdint>

namespace peltaro {

/// The PC text screen the program draws: 25 rows of 80 columns.
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenCells = kScreenRows * kScreenColumns;

/// The colour byte of a cell: bits 0-3 foreground, 4-6 background, 7 blink.
using CellAttribute = std::uint8_t;

/// One character cell of a PC colour text screen: a code page 437 byte and
/// its colour byte (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
  std::uint8_t character = ' ';
  CellAttribute attribute = 0x07;

  friend bool operator==(const Cell&, const Cell&) = default;
};

/// How the cursor is shown: not at all, as a thin line at the bottom of the
/// cell (overwrite mode) or as the lower half of the cell (insert mode).
enum class CursorShape { Hidden, Overwrite, Insert };

}  // namespace peltaro
