#include "terminal/colour_rendition.h"

#include <gtest/gtest.h>

namespace peltaro {
namespace {

using enum ColourRange;
using enum ColourLayer;

// Each PC colour's nearest entry of the 256-colour palette's fixed part:
// the cube (levels 0, 95, 135, 175, 215, 255) or the greys (8 to 238).
// PC red and light red, cyan and light cyan, green and light green stay as
// far apart as on the PC, unlike in many terminals' own 16 colours.
TEST(ColourRenditionTest, EachPcColourHasItsNearestPaletteEntry) {
  struct Case {
    int colour;
    int entry;
  };
  const Case cases[] = {
      {0, 16},    // black
      {1, 19},    // blue: 0, 0, 175
      {2, 34},    // green
      {3, 37},    // cyan
      {4, 124},   // red: 175, 0, 0
      {5, 127},   // magenta
      {6, 130},   // brown: 175, 95, 0
      {7, 248},   // white: grey 168, nearer than the cube's 175
      {8, 240},   // grey: grey 88, nearer than the cube's 95
      {9, 63},    // light blue: 95, 95, 255
      {10, 83},   // light green
      {11, 87},   // light cyan
      {12, 203},  // light red: 255, 95, 95
      {13, 207},  // light magenta
      {14, 227},  // yellow
      {15, 231},  // bright white: the cube's 255, 255, 255
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    EXPECT_EQ(paletteEntryOf(c.colour), c.entry);
  }
}

TEST(ColourRenditionTest, ParametersInEachRange) {
  struct Case {
    int colour;
    ColourLayer layer;
    ColourRange range;
    std::string_view parameters;
  };
  const Case cases[] = {
      // 16 colours: the PC's blue-green-red order becomes ANSI's red-green-blue.
      {1, Foreground, Ansi16, "34"},
      {6, Background, Ansi16, "43"},
      {12, Foreground, Ansi16, "91"},
      {7, Background, Ansi16, "47"},
      // 256 colours, the foreground and the background alike.
      {12, Foreground, Palette256, "38;5;203"},
      {4, Background, Palette256, "48;5;124"},
      // 24-bit colour: the PC palette itself.
      {6, Foreground, TrueColour, "38;2;170;85;0"},
      {3, Background, TrueColour, "48;2;0;170;170"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.parameters));
    EXPECT_EQ(colourParameters(c.colour, c.layer, c.range), c.parameters);
  }
}

}  // namespace
}  // namespace peltaro
