// The screen-image decoder over arbitrary blocks drawn from any cell of the
// screen: it stays on the screen and inside the block.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_image.h"
#include "fuzz/fuzz_input.h"

namespace {

using peltaro::fuzz::require;

class RecordingTarget : public peltaro::ImageTarget {
 public:
  explicit RecordingTarget(bool textScreen) : textScreen_(textScreen) {}

  bool isColourTextScreen() const override { return textScreen_; }
  void writeCell(int index, std::uint8_t, std::uint8_t) override {
    require(index >= 0 && index < peltaro::kScreenCells, "a cell index is on the screen");
    ++cellsWritten_;
  }
  void writeStandardOutput(std::string_view bytes) override { output_ += bytes; }

  long cellsWritten() const { return cellsWritten_; }
  const std::string& output() const { return output_; }

 private:
  bool textScreen_;
  long cellsWritten_ = 0;
  std::string output_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  peltaro::fuzz::FuzzInput input(data, size);
  const std::uint8_t flags = input.byte();
  const bool textScreen = (flags & 1) == 0;
  // Mostly a cell of the screen, as the console passes; sometimes any int,
  // which the decoder must survive as well.
  std::uint32_t start = 0;
  for (int k = 0; k < 4; ++k) start = start << 8 | input.byte();
  const int startCell =
      (flags & 2) == 0 ? static_cast<int>(start % peltaro::kScreenCells) : static_cast<int>(start);
  const std::string_view rest = input.rest();
  // A copy of exactly the block's bytes, so a read past it is caught.
  const std::vector<std::uint8_t> block(rest.begin(), rest.end());

  RecordingTarget target(textScreen);
  peltaro::drawImage(target, std::span<const std::uint8_t>(block), startCell);
  if (!textScreen) {
    require(target.cellsWritten() == 0, "nothing is drawn on a screen that is not a text screen");
    require(target.output() == peltaro::image::kUnsupportedMessage, "the mode is reported");
  } else {
    require(target.output().empty(), "a text screen gets no message");
  }
  return 0;
}
