#pragma once

#include <array>
#include <cstdint>

namespace peltaro {

/// The PC text screen the program draws: 25 rows of 80 columns.
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenCells = kScreenRows * kScreenColumns;

/// The colour byte of a cell: bits 0-3 foreground, 4-6 background, 7 blink.
using CellAttribute = std::uint8_t;

/// The PC colour text screen's palette as 0xRRGGBB, colour numbers 0-15.
inline constexpr std::array<std::uint32_t, 16> kPcPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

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
