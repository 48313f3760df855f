/*
 * Checks drawImage by drawing small hand-made blocks into a target that only records. Each table
 * row pairs a block and a start cell with the full map of cells that should result, and helper
 * functions build both sides. A second test covers the target that is not a text screen, where the
 * message takes the place of the picture.
 */
#include "console/screen_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "console/cell.h"

namespace peltaro {
namespace {

// Records every cell write and everything sent to standard output.
class RecordingTarget : public ImageTarget {
 public:
  explicit RecordingTarget(bool textScreen = true) : textScreen_(textScreen) {}
  bool isColourTextScreen() const override { return textScreen_; }
  // A second write to the same cell replaces the first, so the map holds the final picture and not
  // the number or order of the writes.
  void writeCell(int index, std::uint8_t character, std::uint8_t attribute) override {
    cells[index] = Cell{character, attribute};
  }
  void writeStandardOutput(std::string_view bytes) override { output += bytes; }

  std::map<int, Cell> cells;
  std::string output;

 private:
  bool textScreen_;
};

// The declared length is separate from the stream's real size so that a case can make the two
// disagree. It is stored low byte first: 500 becomes F4 01. The buffer is sized by the real
// stream, so a larger declared length points past its end.
std::vector<std::uint8_t> blockOf(const std::vector<std::uint8_t>& stream,
                                  std::size_t declaredLength) {
  std::vector<std::uint8_t> block(image::kHeaderSize + stream.size());
  block[image::kWidthOffset] = 80;
  block[image::kHeightOffset] = 25;
  block[image::kLengthOffset] = static_cast<std::uint8_t>(declaredLength & 0xFF);
  block[image::kLengthOffset + 1] = static_cast<std::uint8_t>(declaredLength >> 8);
  std::copy(stream.begin(), stream.end(), block.begin() + image::kHeaderSize);
  return block;
}

std::vector<std::uint8_t> blockOf(const std::vector<std::uint8_t>& stream) {
  return blockOf(stream, stream.size());
}

// The cells a stretch of text should fill, one per character from firstIndex on: run(45, "AB", 0)
// gives cells 45 and 46. The cast keeps characters from 80 up in the range 0-255 where char is
// signed.
std::map<int, Cell> run(int firstIndex, const std::string& characters, std::uint8_t attribute) {
  std::map<int, Cell> cells;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    cells[firstIndex + static_cast<int>(i)] =
        Cell{static_cast<std::uint8_t>(characters[i]), attribute};
  }
  return cells;
}

// Joins stretches that differ in attribute or do not touch into one expected picture.
std::map<int, Cell> merge(std::initializer_list<std::map<int, Cell>> parts) {
  std::map<int, Cell> all;
  // Later parts win, as later writes to the same cell do.
  for (const auto& part : parts) {
    for (const auto& [index, cell] : part) all[index] = cell;
  }
  return all;
}

TEST(ScreenImageTest, Streams) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> block;
    int start;
    std::map<int, Cell> cells;
  };
  // Two rows traced. In the blink case 1B gives 80, 0C gives 8C and 14 gives CC for A; 12 gives AC
  // for B, 0E gives AE for C, and 00 then 10 clear both colours, leaving 80 for D. In the first
  // new line case the line starts at cell 45, so C lands at 45 + 80 = 125, and two more new lines
  // pass 205 and put D at 285.
  const Case cases[] = {
      // Runs and literals.
      {"1A 04 41 writes five A", blockOf({0x1A, 0x04, 0x41}), 0, run(0, "AAAAA", 0x00)},
      {"19 00 writes one blank", blockOf({0x19, 0x00}), 0, run(0, " ", 0x00)},
      {"19 FF writes 256 blanks", blockOf({0x19, 0xFF}), 0, run(0, std::string(256, ' '), 0)},
      {"1A writes control bytes unchanged", blockOf({0x1A, 0x01, 0x18, 0x41}), 0,
       run(0, std::string("\x18\x18") + "A", 0x00)},
      {"literals 20-FF", blockOf({0x20, 0x7F, 0xFF}), 10, run(10, "\x20\x7F\xFF", 0x00)},
      {"1C-1F ignored", blockOf({0x1C, 0x41, 0x1D, 0x1E, 0x1F, 0x42}), 0, run(0, "AB", 0x00)},

      // The attribute.
      {"foreground then background", blockOf({0x0C, 0x41, 0x14, 0x42, 0x0A, 0x43}), 0,
       merge({run(0, "A", 0x0C), run(1, "B", 0x4C), run(2, "C", 0x4A)})},
      {"background and foreground keep blink",
       blockOf({0x1B, 0x0C, 0x14, 0x41, 0x12, 0x42, 0x0E, 0x43, 0x00, 0x10, 0x44}), 0,
       merge({run(0, "A", 0xCC), run(1, "B", 0xAC), run(2, "C", 0xAE), run(3, "D", 0x80)})},
      {"1B twice restores the attribute", blockOf({0x0E, 0x15, 0x1B, 0x41, 0x1B, 0x42}), 0,
       merge({run(0, "A", 0xDE), run(1, "B", 0x5E)})},

      // Positions.
      {"new line returns to the start column", blockOf({0x41, 0x42, 0x18, 0x43, 0x18, 0x18, 0x44}),
       45, merge({run(45, "AB", 0), run(125, "C", 0), run(285, "D", 0)})},
      {"new line after a run past the row end", blockOf({0x1A, 0x63, 0x41, 0x18, 0x42}), 3,
       merge({run(3, std::string(100, 'A'), 0), run(83, "B", 0)})},
      {"a run continues on the next row", blockOf({0x1A, 0x03, 0x41}), 78, run(78, "AAAA", 0)},
      {"cells from 2000 on are not written", blockOf({0x1A, 0x04, 0x41, 0x18, 0x42}), 1998,
       run(1998, "AA", 0)},
      {"cells below 0 are not written", blockOf({0x41, 0x42, 0x43}), -2, run(0, "C", 0)},

      // Malformed and short blocks.
      {"count ends inside 19", blockOf({0x41, 0x19}), 0, run(0, "A", 0)},
      {"count ends inside 1A", blockOf({0x41, 0x1A, 0x03}), 0, run(0, "A", 0)},
      {"count ends before the operands that follow", blockOf({0x41, 0x1A, 0x03, 0x42}, 3), 0,
       run(0, "A", 0)},
      {"count shorter than the stream", blockOf({0x41, 0x42, 0x43}, 2), 0, run(0, "AB", 0)},
      {"count longer than the block", blockOf({0x41, 0x42}, 500), 0, run(0, "AB", 0)},
      {"operand missing at the block end", blockOf({0x41, 0x1A, 0x03}, 500), 0, run(0, "A", 0)},
      {"empty stream", blockOf({}), 0, {}},
      {"block shorter than its header", {80, 0, 25, 0, 3}, 0, {}},
  };
  for (const Case& c : cases) {
    // Names the failing row, as all rows share the same two checks below.
    SCOPED_TRACE(c.name);
    RecordingTarget target;
    drawImage(target, c.block, c.start);
    // Comparing whole maps also catches a stray write, even one to an index outside 0-1999,
    // because the recorder accepts any index.
    EXPECT_EQ(target.cells, c.cells);
    EXPECT_EQ(target.output, "");
  }
}

TEST(ScreenImageTest, NotATextScreen) {
  RecordingTarget target(false);
  // The block is well formed and would draw AB on a text screen, so only the target's answer can
  // keep the cells empty.
  drawImage(target, blockOf({0x41, 0x42}), 0);
  EXPECT_EQ(target.output, "Unsupported Video Mode\r\n");
  EXPECT_TRUE(target.cells.empty());
}

}  // namespace
}  // namespace peltaro
