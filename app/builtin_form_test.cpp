#include "app/builtin_form.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "console/cell.h"
#include "console/screen_image.h"
#include "tests/harness/screen_texts.h"

namespace peltaro {
namespace {

// The form as the screen should show it; cells left empty are not written.
class Picture {
 public:
  // Rows and columns from 1, both ends included.
  void fill(int row, int firstColumn, int lastColumn, std::uint8_t attribute,
            std::uint8_t character) {
    for (int column = firstColumn; column <= lastColumn; ++column) {
      at(row, column) = Cell{character, attribute};
    }
  }
  void text(int row, int column, std::uint8_t attribute, std::string_view characters) {
    for (char c : characters) at(row, column++) = Cell{static_cast<std::uint8_t>(c), attribute};
  }
  const std::optional<Cell>& cell(int index) const { return cells_[index]; }
  std::optional<Cell>& cell(int index) { return cells_[index]; }

 private:
  std::optional<Cell>& at(int row, int column) { return cells_[(row - 1) * 80 + (column - 1)]; }
  std::array<std::optional<Cell>, 2000> cells_;
};

constexpr std::uint8_t kLightShade = 0xB0;
constexpr std::uint8_t kMediumShade = 0xB1;
constexpr std::uint8_t kFullBlock = 0xDB;
constexpr std::uint8_t kShade = 0x09;
constexpr std::uint8_t kShadow = 0x01;

Picture expectedForm() {
  Picture form;
  form.fill(3, 1, 19, 0x0F, ' ');
  form.text(3, 20, 0x0E, "- ");
  form.text(3, 22, 0x0D, "PELTARO v1");
  form.text(3, 32, 0x0B, ".");
  form.text(3, 33, 0x0D, "00 Configuration Program ");
  form.text(3, 58, 0x0E, "-");
  form.fill(4, 1, 31, 0x0E, ' ');
  form.text(4, 32, 0x0A, "By Tambrelwicker");
  for (int row : {6, 7, 10, 13, 16, 19, 22, 23}) form.fill(row, 1, 80, kShade, kLightShade);

  struct Field {
    int row;
    std::string_view label;
    std::uint8_t labelAttribute;
    std::uint8_t boxCharacter;
    std::uint8_t boxAttribute;
  };
  const Field fields[] = {
      {8, harness::kFormShown, 0x3B, ' ', 0x4B},
      {11, "Enter the REAL NAME of the guest user", 0x1C, kFullBlock, 0x33},
      {14, "Reset the guest users 'time left' to?", 0x2A, ' ', 0x7A},
      {17, "How many CREDITS should the guest get?", 0x57, ' ', 0x17},
      {20, "Set the guest users password to?", 0x6E, ' ', 0x2E},
  };
  for (const Field& field : fields) {
    form.fill(field.row, 1, 4, kShade, kLightShade);
    form.fill(field.row, 5, 44, field.labelAttribute, ' ');
    form.text(field.row, 5, field.labelAttribute, field.label);
    form.text(field.row, 45, field.labelAttribute, ": ");
    form.fill(field.row, 47, 70, field.boxAttribute, field.boxCharacter);
    form.fill(field.row, 71, 80, kShade, kLightShade);
    form.fill(field.row + 1, 1, 6, kShade, kLightShade);
    form.fill(field.row + 1, 7, 72, kShadow, kMediumShade);
    form.fill(field.row + 1, 73, 80, kShade, kLightShade);
  }
  return form;
}

class Recorder : public ImageTarget {
 public:
  bool isColourTextScreen() const override { return true; }
  void writeCell(int index, std::uint8_t character, std::uint8_t attribute) override {
    ASSERT_TRUE(index >= 0 && index < 2000) << index;
    picture.cell(index) = Cell{character, attribute};
  }
  void writeStandardOutput(std::string_view bytes) override { output += bytes; }

  Picture picture;
  std::string output;
};

TEST(BuiltinFormTest, HeaderDescribesTheStream) {
  const auto block = builtInForm();
  ASSERT_GE(block.size(), image::kHeaderSize);
  auto word = [&](std::size_t offset) { return block[offset] | (block[offset + 1] << 8); };
  EXPECT_EQ(word(image::kWidthOffset), 80);
  EXPECT_EQ(word(image::kHeightOffset), 25);
  EXPECT_EQ(static_cast<std::size_t>(word(image::kLengthOffset)),
            block.size() - image::kHeaderSize);
}

TEST(BuiltinFormTest, BoxPositionsAreWhereTheFormDrawsItsBoxes) {
  Recorder screen;
  drawImage(screen, builtInForm(), 0);
  const FormBox boxes[] = {FormBox::UsersFilePath, FormBox::RealName, FormBox::TimeLeft,
                           FormBox::Credits, FormBox::Password};
  const int expectedRows[] = {8, 11, 14, 17, 20};
  for (std::size_t i = 0; i < std::size(boxes); ++i) {
    SCOPED_TRACE(expectedRows[i]);
    const int row = formBoxRow(boxes[i]);
    EXPECT_EQ(row, expectedRows[i]);
    auto cellAt = [&](int column) { return screen.picture.cell((row - 1) * 80 + column - 1); };
    // The label ends in ": " just before the box, and the box has its own colour.
    ASSERT_TRUE(cellAt(kFormBoxColumn - 1) && cellAt(kFormBoxColumn));
    EXPECT_EQ(cellAt(kFormBoxColumn - 2)->character, ':');
    EXPECT_NE(cellAt(kFormBoxColumn)->attribute, cellAt(kFormBoxColumn - 1)->attribute);
  }
}

TEST(BuiltinFormTest, DecodesToTheForm) {
  Recorder screen;
  drawImage(screen, builtInForm(), 0);
  EXPECT_EQ(screen.output, "");

  const Picture expected = expectedForm();
  int mismatches = 0;
  for (int index = 0; index < 2000 && mismatches < 10; ++index) {
    if (screen.picture.cell(index) == expected.cell(index)) continue;
    ++mismatches;
    auto show = [](const std::optional<Cell>& cell) {
      return cell ? testing::PrintToString(int{cell->character}) + "/" +
                        testing::PrintToString(int{cell->attribute})
                  : std::string("not written");
    };
    ADD_FAILURE() << "row " << index / 80 + 1 << " column " << index % 80 + 1 << ": drawn "
                  << show(screen.picture.cell(index)) << ", expected "
                  << show(expected.cell(index));
  }
}

}  // namespace
}  // namespace peltaro
