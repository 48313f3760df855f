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

inline constexpr CellAttribute kForegroundBits = 0x0F;
inline constexpr CellAttribute kBackgroundBits = 0x70;
inline constexpr int kBackgroundShift = 4;
inline constexpr CellAttribute kBlinkBit = 0x80;

/// The foreground colour, 0-15.
constexpr int foregroundOf(CellAttribute attribute) { return attribute & kForegroundBits; }
/// The background colour, 0-7.
constexpr int backgroundOf(CellAttribute attribute) {
  return (attribute & kBackgroundBits) >> kBackgroundShift;
}
constexpr bool blinks(CellAttribute attribute) { return (attribute & kBlinkBit) != 0; }

/// `attribute` with its foreground replaced by `foreground`'s low four bits.
constexpr CellAttribute withForeground(CellAttribute attribute, int foreground) {
  return static_cast<CellAttribute>((attribute & ~kForegroundBits) |
                                    (foreground & kForegroundBits));
}
/// `attribute` with its background replaced by `background`'s low three bits.
constexpr CellAttribute withBackground(CellAttribute attribute, int background) {
  return static_cast<CellAttribute>((attribute & ~kBackgroundBits) |
                                    ((background << kBackgroundShift) & kBackgroundBits));
}
constexpr CellAttribute withBlink(CellAttribute attribute, bool blink) {
  return static_cast<CellAttribute>(blink ? attribute | kBlinkBit : attribute & ~kBlinkBit);
}

/// A blank screen's attribute: light grey on black.
inline constexpr CellAttribute kPlainAttribute = 0x07;

/// The PC colour text screen's palette as 0xRRGGBB, colour numbers 0-15.
inline constexpr std::array<std::uint32_t, 16> kPcPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

/// One character cell of a PC colour text screen: a code page 437 byte and
/// its colour byte.
struct Cell {
  std::uint8_t character = ' ';
  CellAttribute attribute = kPlainAttribute;

  friend bool operator==(const Cell&, const Cell&) = default;
};

/// How the cursor is shown: not at all, as a thin line at the bottom of the
/// cell (overwrite mode) or as the lower half of the cell (insert mode).
enum class CursorShape { Hidden, Overwrite, Insert };

}  // namespace peltaro
