#pragma once

#include <string>

namespace peltaro {

/// Which colours the terminal offers: the 16 of its own palette, also the
/// 256-colour palette, or any 24-bit colour (the PC palette exactly).
enum class ColourRange { Ansi16, Palette256, TrueColour };

/// Whether a colour is a cell's character or what lies behind it.
enum class ColourLayer { Foreground, Background };

/// The entry of the 256-colour palette nearest to PC colour `colour` (0-15),
/// taken from entries 16-255 only: those are the same on every terminal,
/// while 0-15 are the terminal's own 16 colours, which may be anything.
int paletteEntryOf(int colour);

/// The rendition parameters that show PC colour `colour` (0-15) as `layer`
/// on a terminal offering `range`: "38;2;r;g;b" / "48;2;r;g;b" in 24-bit
/// colour, "38;5;n" / "48;5;n" from the 256-colour palette, else the ANSI
/// colour, 30-37 or 90-97 / 40-47.
std::string colourParameters(int colour, ColourLayer layer, ColourRange range);

}  // namespace peltaro
