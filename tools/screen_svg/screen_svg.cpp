#include "tools/screen_svg/screen_svg.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/builtin_form.h"
#include "console/cell.h"
#include "console/screen_image.h"
#include "console/text_console.h"
#include "platform/cp437.h"
#include "testing/memory_device.h"

namespace peltaro {
namespace {

// A colour of the PC text screen's palette as SVG writes it, "#RRGGBB".
std::string paletteColour(int colour) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::uint32_t rgb = kPcPalette[static_cast<std::size_t>(colour)];
  std::string out = "#";
  // Takes the hex digits from the highest down: 0x0000AA gives 0, 0, 0, 0, A, A.
  for (int shift = 20; shift >= 0; shift -= 4) out += kHex[(rgb >> shift) & 0xF];
  return out;
}

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 18;
constexpr int kBaseline = 14;  // from the top of a cell
constexpr int kFontSize = 15;

void appendEscaped(std::string& out, std::string_view glyph) {
  if (glyph == "&") {
    out += "&amp;";
  } else if (glyph == "<") {
    out += "&lt;";
  } else if (glyph == ">") {
    out += "&gt;";
  } else {
    out += glyph;
  }
}

// Runs of one background colour become one rectangle each.
void appendBackgrounds(std::string& out, const Screen& screen, int row) {
  for (int first = 1; first <= kScreenColumns;) {
    const int colour = backgroundOf(screen.at(row, first).attribute);
    int last = first;
    while (last < kScreenColumns && backgroundOf(screen.at(row, last + 1).attribute) == colour)
      ++last;
    if (colour != 0) {
      out += "<rect x=\"" + std::to_string((first - 1) * kCellWidth) + "\" y=\"" +
             std::to_string((row - 1) * kCellHeight) + "\" width=\"" +
             std::to_string((last - first + 1) * kCellWidth) + "\" height=\"" +
             std::to_string(kCellHeight) + "\" fill=\"" + paletteColour(colour) + "\"/>\n";
    }
    first = last + 1;
  }
}

// Runs of one foreground colour become one text each, stretched to the exact
// width of their cells so that columns line up in any monospace font.
void appendGlyphs(std::string& out, const Screen& screen, int row) {
  auto blank = [&](int column) {
    const std::uint8_t c = screen.at(row, column).character;
    return c == ' ' || c == 0 || c == 0xFF;
  };
  for (int first = 1; first <= kScreenColumns;) {
    if (blank(first)) {
      ++first;
      continue;
    }
    const int colour = foregroundOf(screen.at(row, first).attribute);
    int last = first;
    // Blanks show no colour, so a run goes on over them; its end is its
    // last glyph.
    int end = first;
    while (end < kScreenColumns &&
           (blank(end + 1) || foregroundOf(screen.at(row, end + 1).attribute) == colour)) {
      ++end;
      if (!blank(end)) last = end;
    }
    out += "<text x=\"" + std::to_string((first - 1) * kCellWidth) + "\" y=\"" +
           std::to_string((row - 1) * kCellHeight + kBaseline) +
           "\" lengthAdjust=\"spacingAndGlyphs\" textLength=\"" +
           std::to_string((last - first + 1) * kCellWidth) + "\" fill=\"" + paletteColour(colour) +
           "\">";
    for (int column = first; column <= last; ++column) {
      appendEscaped(out, cp437Glyph(screen.at(row, column).character));
    }
    out += "</text>\n";
    first = last + 1;
  }
}

}  // namespace

std::string screenToSvg(const Screen& screen) {
  const int width = kScreenColumns * kCellWidth;
  const int height = kScreenRows * kCellHeight;
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                    "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                    std::to_string(width) + " " + std::to_string(height) + "\">\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"" + paletteColour(0) + "\"/>\n";
  for (int row = 1; row <= kScreenRows; ++row) appendBackgrounds(out, screen, row);
  // Without xml:space a viewer may collapse the blanks inside a run, and textLength would then
  // stretch too few characters over its cells.
  out += "<g font-family=\"DejaVu Sans Mono, Consolas, monospace\" font-size=\"" +
         std::to_string(kFontSize) + "\" xml:space=\"preserve\">\n";
  for (int row = 1; row <= kScreenRows; ++row) appendGlyphs(out, screen, row);
  out += "</g>\n</svg>\n";
  return out;
}

Screen formScreen() {
  MemoryDevice device;
  TextConsole console(device);
  console.clearScreen();
  drawImage(console, builtInForm(), 0);
  return console.screen();
}

}  // namespace peltaro
