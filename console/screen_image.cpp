#include "console/screen_image.h"

#include <algorithm>

namespace peltaro {

namespace {

class Decoder {
 public:
  Decoder(ImageTarget& target, int startCell)
      : target_(target), position_(startCell), lineStart_(startCell) {}

  // The stream is taken whole; the caller has already cut it to what the
  // block holds, so an operand missing at its end means a malformed stream.
  void decode(std::span<const std::uint8_t> stream) {
    std::size_t at = 0;
    while (at < stream.size()) {
      const std::uint8_t code = stream[at++];
      if (code <= image::kLastForeground) {
        attribute_ = withForeground(attribute_, code);
      } else if (code <= image::kLastBackground) {
        attribute_ = withBackground(attribute_, code - image::kFirstBackground);
      } else if (code == image::kNewLine) {
        lineStart_ += kScreenColumns;
        position_ = lineStart_;
      } else if (code == image::kBlanks) {
        if (stream.size() - at < 1) return;
        write(' ', stream[at] + 1);
        at += 1;
      } else if (code == image::kRun) {
        if (stream.size() - at < 2) return;
        write(stream[at + 1], stream[at] + 1);
        at += 2;
      } else if (code == image::kBlinkToggle) {
        attribute_ = withBlink(attribute_, !blinks(attribute_));
      } else if (code >= image::kFirstLiteral) {
        write(code, 1);
      }
      // 1C-1F are ignored.
    }
  }

 private:
  void write(std::uint8_t character, int count) {
    // The position advances over cells outside the screen too, so three literals from start -2 put
    // only the third on the screen, in cell 0.
    for (int i = 0; i < count; ++i, ++position_) {
      if (position_ >= 0 && position_ < kScreenCells) {
        target_.writeCell(static_cast<int>(position_), character, attribute_);
      }
    }
  }

  ImageTarget& target_;
  // Wide enough that a long stream from any int start cannot overflow.
  long long position_;
  long long lineStart_;
  CellAttribute attribute_ = 0;
};

std::uint16_t wordAt(std::span<const std::uint8_t> block, std::size_t offset) {
  return static_cast<std::uint16_t>(block[offset] | (block[offset + 1] << 8));
}

}  // namespace

void drawImage(ImageTarget& target, ScreenImage block, int startCell) {
  if (!target.isColourTextScreen()) {
    target.writeStandardOutput(image::kUnsupportedMessage);
    return;
  }
  // Must come before the length word is read and the header cut off, as both need six bytes.
  if (block.size() < image::kHeaderSize) return;
  const std::size_t length = wordAt(block, image::kLengthOffset);
  const auto stream = block.subspan(image::kHeaderSize);
  Decoder(target, startCell).decode(stream.first(std::min(length, stream.size())));
}

}  // namespace peltaro
