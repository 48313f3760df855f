/*
 * Turns the text of a tmux pane capture into a grid of cells that tests can query. parseCapture
 * walks the bytes once, holding a position and a Pen; SGR sequences change the Pen, and Pen::paint
 * makes the cell for each character put into the grid. Colours become PC numbers as they enter the
 * Pen, through fromIndexed and fromRgb for the extended forms. The Screen methods count rows and
 * columns from 1 and reach the cells through cell, which checks the bounds.
 */
#include "tests/harness/screen.h"

#include <array>
#include <cstdint>
#include <stdexcept>

namespace peltaro::harness {
namespace {

// ANSI colour order is black red green yellow blue magenta cyan white; the
// PC's is black blue green cyan red magenta brown white. The mapping is its
// own inverse.
constexpr std::array<int, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};

// The fixed entries of the 256-colour palette (cube and greys) nearest to
// each PC colour, 0-15, which a renderer may send in place of the
// terminal's own 16 colours.
constexpr std::array<int, 16> kNearestPaletteEntries = {
    16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231,
};

// The PC text-mode palette, as renderers may send it in true colour.
constexpr std::array<std::uint32_t, 16> kPcPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Indexes 0-7 and 8-15 are the normal and bright ANSI colours: 12 gives kAnsiToPc[4] + 8 = 9.
// Above those, the place in the table is the PC number, so 124 gives 4.
int fromIndexed(int index) {
  if (index >= 0 && index < 8) return kAnsiToPc[index];
  if (index >= 8 && index < 16) return kAnsiToPc[index - 8] + 8;
  for (std::size_t i = 0; i < kNearestPaletteEntries.size(); ++i) {
    if (kNearestPaletteEntries[i] == index) return static_cast<int>(i);
  }
  return kUnknownColour;
}

// Only an exact match counts: 170, 85, 0 packs to 0xAA5500 and gives 6.
int fromRgb(int red, int green, int blue) {
  std::uint32_t rgb = (static_cast<std::uint32_t>(red) << 16) |
                      (static_cast<std::uint32_t>(green) << 8) | static_cast<std::uint32_t>(blue);
  for (std::size_t i = 0; i < kPcPalette.size(); ++i) {
    if (kPcPalette[i] == rgb) return static_cast<int>(i);
  }
  return kUnknownColour;
}

// The graphic rendition in force while a capture is read.
struct Pen {
  int foreground = 7;
  int background = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;

  // Codes take effect from left to right, so a 0 clears what came before it and not what follows.
  // After 1;33;44 the pen is bold with foreground 6 and background 1, and paint shows the
  // foreground as 14.
  void apply(const std::vector<int>& codes) {
    for (std::size_t i = 0; i < codes.size(); ++i) {
      int code = codes[i];
      if (code == 0) {
        *this = Pen{};
      } else if (code == 1) {
        bold = true;
      } else if (code == 22) {
        bold = false;
      } else if (code == 5 || code == 6) {
        blink = true;
      } else if (code == 25) {
        blink = false;
      } else if (code == 7) {
        reverse = true;
      } else if (code == 27) {
        reverse = false;
      } else if (code >= 30 && code <= 37) {
        foreground = kAnsiToPc[code - 30];
      } else if (code >= 90 && code <= 97) {
        foreground = kAnsiToPc[code - 90] + 8;
      } else if (code == 39) {
        foreground = Pen{}.foreground;
      } else if (code >= 40 && code <= 47) {
        background = kAnsiToPc[code - 40];
      } else if (code >= 100 && code <= 107) {
        background = kAnsiToPc[code - 100] + 8;
      } else if (code == 49) {
        background = Pen{}.background;
      } else if (code == 38 || code == 48) {
        int& target = code == 38 ? foreground : background;
        // 38;5;12 uses up three codes. Two are skipped here and the loop's ++i passes the third;
        // otherwise the 5 would be read again as blink.
        if (i + 2 < codes.size() && codes[i + 1] == 5) {
          target = fromIndexed(codes[i + 2]);
          i += 2;
        } else if (i + 4 < codes.size() && codes[i + 1] == 2) {
          target = fromRgb(codes[i + 2], codes[i + 3], codes[i + 4]);
          i += 4;
        } else {
          return;  // malformed: the rest cannot be read reliably
        }
      }
      // Underline, italics, dim and the like have no PC form and are ignored.
    }
  }

  ScreenCell paint(std::string glyph) const {
    ScreenCell cell;
    cell.glyph = std::move(glyph);
    // Terminals without bright colours show bold as the bright form.
    cell.foreground = bold && foreground >= 0 && foreground < 8 ? foreground + 8 : foreground;
    cell.background = background;
    // Swapped after the bold step, so the brightness moves with the text colour: bold reverse of 7
    // on 0 gives 0 on 15.
    if (reverse) std::swap(cell.foreground, cell.background);
    cell.blink = blink;
    return cell;
  }
};

std::vector<int> parameters(std::string_view text) {
  // Starting with one 0 makes an empty text, as in ESC [ m, a reset. An omitted number is 0 too:
  // 1;;31 gives 1, 0, 31.
  std::vector<int> codes{0};
  for (char c : text) {
    if (c == ';' || c == ':') {
      codes.push_back(0);
    } else if (c >= '0' && c <= '9') {
      codes.back() = codes.back() * 10 + (c - '0');
    }
  }
  return codes;
}

// tmux gives cells drawn from the VT100 line-drawing set as their ASCII
// character between SO and SI.
constexpr unsigned char kShiftOut = 0x0E;
constexpr unsigned char kShiftIn = 0x0F;

// The glyph of a character of the line-drawing set, if it has one.
const char* lineDrawingGlyph(char c) {
  switch (c) {
    case 'a':
      return "▒";
    case 'q':
      return "─";
    case 'x':
      return "│";
    case 'l':
      return "┌";
    case 'k':
      return "┐";
    case 'm':
      return "└";
    case 'j':
      return "┘";
    case 'n':
      return "┼";
    default:
      return nullptr;
  }
}

// Bytes that cannot lead a sequence, such as a stray continuation byte 0x80-0xBF, count as length
// 1, so the parser still moves forward.
std::size_t utf8Length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

Screen::Screen(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns)) {}

const ScreenCell& Screen::cell(int row, int column) const {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) {
    throw std::out_of_range("no cell at row " + std::to_string(row) + ", column " +
                            std::to_string(column));
  }
  // Rows lie one after another: with 80 columns, row 2, column 3 is index 82.
  return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
}

ScreenCell& Screen::cell(int row, int column) {
  // Shares the const overload's bounds check; casting const away is allowed because this overload
  // runs on a non-const Screen.
  return const_cast<ScreenCell&>(static_cast<const Screen&>(*this).cell(row, column));
}

std::string Screen::text(int row, int first, int last) const {
  std::string glyphs;
  for (int column = first; column <= last; ++column) glyphs += cell(row, column).glyph;
  return glyphs;
}

std::string Screen::text(int row) const {
  int last = columns_;
  while (last > 0 && cell(row, last).glyph == " ") --last;
  // A wholly blank row leaves last at 0, and the range 1 to 0 gives an empty string.
  return text(row, 1, last);
}

bool Screen::contains(std::string_view needle) const {
  for (int row = 1; row <= rows_; ++row) {
    if (text(row, 1, columns_).find(needle) != std::string::npos) return true;
  }
  return false;
}

std::string Screen::dump() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    std::string number = std::to_string(row);
    out += std::string(3 - number.size(), ' ') + number + " |" + text(row, 1, columns_) + "|\n";
  }
  out += "cursor at row " + std::to_string(cursor.row) + ", column " +
         std::to_string(cursor.column) + (cursor.visible ? ", shown\n" : ", hidden\n");
  return out;
}

Screen parseCapture(std::string_view capture, int rows, int columns) {
  Screen screen(rows, columns);
  for (int row = 1; row <= rows; ++row) {
    // paint returns a fresh cell with reported true, so cells that no character reaches keep this
    // false.
    for (int column = 1; column <= columns; ++column) screen.cell(row, column).reported = false;
  }
  Pen pen;
  bool lineDrawing = false;
  int row = 1;
  int column = 1;
  std::size_t i = 0;
  while (i < capture.size() && row <= rows) {
    unsigned char byte = static_cast<unsigned char>(capture[i]);
    if (byte == '\n') {
      ++row;
      column = 1;
      ++i;
    } else if (byte == 0x1B) {
      if (i + 1 < capture.size() && capture[i + 1] == '[') {
        std::size_t end = i + 2;
        while (end < capture.size() && (capture[end] < 0x40 || capture[end] > 0x7E)) ++end;
        // Sequences with a final byte other than m are skipped whole. One cut off by the end of
        // the capture leaves end at its size, and the loop then stops.
        if (end < capture.size() && capture[end] == 'm') {
          pen.apply(parameters(capture.substr(i + 2, end - i - 2)));
        }
        i = end + 1;
      } else {
        i += 2;
      }
    } else if (byte == kShiftOut || byte == kShiftIn) {
      lineDrawing = byte == kShiftOut;
      ++i;
    } else if (byte < 0x20) {
      ++i;
    } else if (lineDrawing && lineDrawingGlyph(capture[i])) {
      // Characters past the last column are dropped, though column still counts them until the
      // next line end.
      if (column <= columns) screen.cell(row, column) = pen.paint(lineDrawingGlyph(capture[i]));
      ++column;
      ++i;
    } else {
      std::size_t length = utf8Length(byte);
      std::size_t taken = 1;
      // Stops at the first byte that is not a continuation, so a broken sequence does not swallow
      // the character after it.
      while (taken < length && i + taken < capture.size() &&
             (static_cast<unsigned char>(capture[i + taken]) & 0xC0) == 0x80) {
        ++taken;
      }
      if (column <= columns)
        screen.cell(row, column) = pen.paint(std::string(capture.substr(i, taken)));
      ++column;
      i += taken;
    }
  }
  return screen;
}

}  // namespace peltaro::harness
