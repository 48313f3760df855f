#include "app/builtin_form.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "console/cell.h"
#include "console/screen_image.h"

namespace peltaro {

namespace {

constexpr std::uint16_t kFormWidth = kScreenColumns;
constexpr std::uint16_t kFormHeight = kScreenRows;

// The form's stream, one screen row or more per line. Codes stand in their
// own string pieces so that a hex escape never swallows the text after it.
// Rows 6 to 23 are covered cell by cell without a gap, so from row 6 on the
// stream needs no new-line code: each shade run carries on across the row end
// into the next row. The attribute is set only where it changes.
constexpr char kStream[] =
    // Rows 1 and 2 stay as they are.
    "\x18\x18"
    // Row 3: the title.
    "\x0F\x19\x12"
    "\x0E"
    "- "
    "\x0D"
    // PELTARO_VERSION_MAJOR and _MINOR come from the project's version in
    // the top-level CMakeLists.
    "PELTARO v" PELTARO_VERSION_MAJOR
    "\x0B"
    "."
    "\x0D" PELTARO_VERSION_MINOR
    " Configuration Program "
    "\x0E"
    "-"
    "\x18"
    // Row 4: still yellow, 31 blanks before the author's line; row 5 stays.
    "\x19\x1E"
    "\x0A"
    "By Tambrelwicker"
    "\x18\x18"
    // Rows 6 and 7 and the start of row 8: 164 cells of light shade.
    "\x09\x1A\xA3\xB0"
    // Row 8: path label on cyan, blank box on red.
    "\x0B\x13"
    "Enter path to your USERS.DAT file"
    "\x19\x06"
    ": "
    "\x14\x19\x17"
    // Shade to the end of row 8 and the start of row 9, shadow, then shade
    // through the rest of row 9, row 10 and the start of row 11.
    "\x09\x10\x1A\x0F\xB0"
    "\x01\x1A\x41\xB1"
    "\x09\x1A\x5B\xB0"
    // Row 11: real name label on blue, box of full blocks on cyan.
    "\x0C\x11"
    "Enter the REAL NAME of the guest user"
    "\x19\x02"
    ": "
    "\x03\x13\x1A\x17\xDB"
    "\x09\x10\x1A\x0F\xB0"
    "\x01\x1A\x41\xB1"
    "\x09\x1A\x5B\xB0"
    // Row 14: time left label on green, blank box on white.
    "\x0A\x12"
    "Reset the guest users 'time left' to?"
    "\x19\x02"
    ": "
    "\x17\x19\x17"
    "\x09\x10\x1A\x0F\xB0"
    "\x01\x1A\x41\xB1"
    "\x09\x1A\x5B\xB0"
    // Row 17: credits label on magenta, blank box on blue.
    "\x07\x15"
    "How many CREDITS should the guest get?  : "
    "\x11\x19\x17"
    "\x09\x10\x1A\x0F\xB0"
    "\x01\x1A\x41\xB1"
    "\x09\x1A\x5B\xB0"
    // Row 20: password label on brown, blank box on green.
    "\x0E\x16"
    "Set the guest users password to?"
    "\x19\x07"
    ": "
    "\x12\x19\x17"
    "\x09\x10\x1A\x0F\xB0"
    "\x01\x1A\x41\xB1"
    // The rest of row 21 and rows 22 and 23: 168 cells of shade; row 24 stays.
    "\x09\x1A\xA7\xB0";

constexpr std::size_t kStreamLength = sizeof(kStream) - 1;
static_assert(kStreamLength <= 0xFFFF, "the stream length must fit its word");

using Block = std::array<std::uint8_t, image::kHeaderSize + kStreamLength>;

constexpr void putWord(Block& block, std::size_t offset, std::size_t value) {
  block[offset] = static_cast<std::uint8_t>(value & 0xFF);
  block[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The header is computed from the stream, so its length word always matches.
constexpr Block makeBlock() {
  Block block{};
  putWord(block, image::kWidthOffset, kFormWidth);
  putWord(block, image::kHeightOffset, kFormHeight);
  putWord(block, image::kLengthOffset, kStreamLength);
  for (std::size_t i = 0; i < kStreamLength; ++i) {
    block[image::kHeaderSize + i] = static_cast<std::uint8_t>(kStream[i]);
  }
  return block;
}

constexpr Block kBlock = makeBlock();

}  // namespace

ScreenImage builtInForm() { return kBlock; }

namespace {

// The form's cells, drawn once in memory.
class FormCells : public ImageTarget {
 public:
  FormCells() { drawImage(*this, builtInForm(), 0); }
  bool isColourTextScreen() const override { return true; }
  void writeCell(int index, std::uint8_t character, std::uint8_t) override {
    characters_[static_cast<std::size_t>(index)] = static_cast<char>(character);
  }
  void writeStandardOutput(std::string_view) override {}
  // Row and column from 1; `count` characters.
  std::string_view text(int row, int column, int count) const {
    return std::string_view(characters_.data(), characters_.size())
        .substr(static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1),
                static_cast<std::size_t>(count));
  }

 private:
  std::array<char, kScreenCells> characters_{};
};

bool isShadeOrBlank(char c) {
  const auto b = static_cast<std::uint8_t>(c);
  return b == ' ' || b == 0xB0 || b == 0xB1 || b == 0xB2 || b == 0xDB;
}

}  // namespace

std::string formBoxLabel(FormBox box) {
  static const FormCells form;
  std::string_view label = form.text(formBoxRow(box), 1, kFormBoxColumn - 1);
  while (!label.empty() && isShadeOrBlank(label.front())) label.remove_prefix(1);
  return std::string(label);
}

}  // namespace peltaro
