/*
 * Turns a PC colour number into the parameters of a terminal's colour sequence. The 24-bit form
 * sends the PC palette's own channels, the 256-colour form looks up a table of nearest entries,
 * and the 16-colour form reorders the colour bits. That table is worked out at compile time, so no
 * search runs when a colour is asked for.
 */
#include "terminal/colour_rendition.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/cell.h"

namespace peltaro {
namespace {

// The PC numbers its colours blue-green-red from bit 0, ANSI red-green-blue.
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

// The fixed part of the 256-colour palette: a 6x6x6 cube from entry 16, its
// six levels per channel below, then 24 greys from entry 232, 8 to 238 in
// steps of 10.
constexpr int kCubeStart = 16;
constexpr int kGreyStart = 232;
constexpr int kPaletteSize = 256;
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

struct Rgb {
  int red;
  int green;
  int blue;
};

constexpr Rgb rgbOf(std::uint32_t value) {
  // Red is not masked, so a value must have nothing above bit 23.
  return {static_cast<int>(value >> 16), static_cast<int>((value >> 8) & 0xFF),
          static_cast<int>(value & 0xFF)};
}

constexpr Rgb paletteRgb(int entry) {
  if (entry >= kGreyStart) {
    const int grey = 8 + 10 * (entry - kGreyStart);
    return {grey, grey, grey};
  }
  // Blue counts fastest, then green, then red: entry 130 is 114 in the cube, 3, 1, 0 in base 6,
  // hence 175, 95, 0.
  const int cube = entry - kCubeStart;
  return {kCubeLevels[static_cast<std::size_t>(cube / 36)],
          kCubeLevels[static_cast<std::size_t>(cube / 6 % 6)],
          kCubeLevels[static_cast<std::size_t>(cube % 6)]};
}

// Left squared: the order of distances is the same without a root.
constexpr int distance(Rgb a, Rgb b) {
  const int red = a.red - b.red;
  const int green = a.green - b.green;
  const int blue = a.blue - b.blue;
  return red * red + green * green + blue * blue;
}

constexpr int nearestEntry(std::uint32_t value) {
  const Rgb wanted = rgbOf(value);
  int best = kCubeStart;
  for (int entry = kCubeStart + 1; entry < kPaletteSize; ++entry) {
    // Only a strictly nearer entry replaces the best, so the lowest one wins a tie.
    if (distance(paletteRgb(entry), wanted) < distance(paletteRgb(best), wanted)) best = entry;
  }
  return best;
}

constexpr std::array<int, 16> makeEntries() {
  std::array<int, 16> entries{};
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = nearestEntry(kPcPalette[i]);
  return entries;
}

constexpr std::array<int, 16> kPaletteEntries = makeEntries();

}  // namespace

int paletteEntryOf(int colour) { return kPaletteEntries[static_cast<std::size_t>(colour & 0x0F)]; }

std::string colourParameters(int colour, ColourLayer layer, ColourRange range) {
  const bool foreground = layer == ColourLayer::Foreground;
  if (range == ColourRange::TrueColour) {
    const Rgb rgb = rgbOf(kPcPalette[static_cast<std::size_t>(colour & 0x0F)]);
    return (foreground ? "38;2;" : "48;2;") + std::to_string(rgb.red) + ';' +
           std::to_string(rgb.green) + ';' + std::to_string(rgb.blue);
  }
  if (range == ColourRange::Palette256) {
    return (foreground ? "38;5;" : "48;5;") + std::to_string(paletteEntryOf(colour));
  }
  const int base = foreground ? 30 : 40;
  // Light red, 12, in the foreground: 30 + 60, plus 1 for its low bits 4, gives 91.
  const int bright = colour >= 8 ? 60 : 0;
  return std::to_string(base + bright + kAnsiOfPc[static_cast<std::size_t>(colour & 7)]);
}

}  // namespace peltaro
