#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/cell.h"

namespace peltaro {

// A ScreenImage block is a picture of the 80x25 text screen as a run-length
// stream of characters and colour codes. Words are 16-bit little-endian:
//
//   offset 0  width in columns  (carried along, not used by the decoder)
//   offset 2  height in rows    (carried along, not used by the decoder)
//   offset 4  stream length in bytes, operands included
//   offset 6  the stream
//
// Stream codes, acting on a current attribute that starts at 0:
//   00-0F  foreground := code; background and blink kept
//   10-17  background := code - 10h; foreground and blink kept
//   18     new line: back to the column where the current line began, one row down
//   19 n   n + 1 blanks
//   1A n c n + 1 copies of c, whatever c is
//   1B     toggle blink
//   1C-1F  ignored
//   20-FF  the character itself
// Rows are always 80 cells; a run past column 80 continues on the next row.
namespace image {
inline constexpr std::size_t kWidthOffset = 0;
inline constexpr std::size_t kHeightOffset = 2;
inline constexpr std::size_t kLengthOffset = 4;
inline constexpr std::size_t kHeaderSize = 6;

inline constexpr std::uint8_t kLastForeground = 0x0F;
inline constexpr std::uint8_t kFirstBackground = 0x10;
inline constexpr std::uint8_t kLastBackground = 0x17;
inline constexpr std::uint8_t kNewLine = 0x18;
inline constexpr std::uint8_t kBlanks = 0x19;
inline constexpr std::uint8_t kRun = 0x1A;
inline constexpr std::uint8_t kBlinkToggle = 0x1B;
inline constexpr std::uint8_t kFirstLiteral = 0x20;

/// What the decoder writes instead of drawing when the screen is not a text screen.
inline constexpr std::string_view kUnsupportedMessage = "Unsupported Video Mode\r\n";
}  // namespace image

/// Where an image is drawn: the screen's cells, and standard output for the
/// one message the decoder can give.
class ImageTarget {
 public:
  virtual ~ImageTarget() = default;
  /// True when the cells are those of an 80-column text screen.
  virtual bool isColourTextScreen() const = 0;
  /// Stores a character and attribute in cell `index` (row-major, 0-1999).
  virtual void writeCell(int index, std::uint8_t character, CellAttribute attribute) = 0;
  /// Writes bytes to the process's standard output, past the console.
  virtual void writeStandardOutput(std::string_view bytes) = 0;
};

/// A whole ScreenImage block: the header words, then the encoded stream.
using ScreenImage = std::span<const std::uint8_t>;

/// Decodes the stream of a ScreenImage `block` into the target's cells from
/// `startCell` on. Writes no cell outside 0-1999 and never reads past the
/// block; a stream that ends inside an operand stops there. When the target
/// is not a text screen, writes `image::kUnsupportedMessage` and draws nothing.
void drawImage(ImageTarget& target, ScreenImage block, int startCell);

}  // namespace peltaro
