#pragma once

#include <string>

#include "console/screen.h"

namespace peltaro {

/// The 80x25 cells as an SVG picture: each cell's background and its glyph in
/// its foreground colour, in the PC text screen's 16 colours. Blink and the
/// cursor are not drawn. The same screen always gives the same bytes.
std::string screenToSvg(const Screen& screen);

/// The configuration form as the dialogue first shows it: the screen cleared
/// and the built-in form drawn on it.
Screen formScreen();

}  // namespace peltaro
