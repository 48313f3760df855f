#pragma once

// How a cell's code page 437 byte reaches a terminal of a character set:
//
//   UTF-8               the glyph's UTF-8
//   Latin-1, Latin-9    the glyph's own byte where the set has it (é, ½, °)
//   otherwise           the VT100 line-drawing set for the shades and lines
//                       (and ° ± ≤ ≥ π £ · ♦ where the set lacks them),
//                       chosen for G0 with ESC(0 and given back with ESC(B;
//                       else the nearest ASCII character (e for é, > for ►),
//                       ? where there is none
//
// ESC(B ends every stretch of line-drawing characters within the update
// that sent them, so that between updates (and after a killed process) the
// terminal's G0 is ASCII again.

#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/character_set.h"

namespace peltaro {

/// The bytes that choose the VT100 line-drawing set, and ASCII again, for G0.
inline constexpr std::string_view kLineDrawingSet = "\x1b(0";
inline constexpr std::string_view kAsciiSet = "\x1b(B";

/// How one byte's glyph is sent: its bytes, and whether they are of the
/// line-drawing set.
struct CellGlyph {
  std::string_view bytes;
  bool lineDrawing = false;
};

/// The form of `byte`'s glyph in `set`.
CellGlyph cellGlyph(std::uint8_t byte, CharacterSet set);

/// Appends glyphs, switching G0 between ASCII and the line-drawing set as
/// they need; finish() gives ASCII back.
class GlyphWriter {
 public:
  explicit GlyphWriter(CharacterSet set) : set_(set) {}
  void append(std::string& out, std::uint8_t byte);
  void finish(std::string& out);

 private:
  CharacterSet set_;
  bool lineDrawing_ = false;
};

}  // namespace peltaro
