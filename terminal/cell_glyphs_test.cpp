#include "terminal/cell_glyphs.h"

#include <gtest/gtest.h>

#include <string>

namespace peltaro {
namespace {

TEST(CellGlyphsTest, EachGlyphInEachSet) {
  struct Case {
    std::uint8_t byte;
    CharacterSet set;
    std::string bytes;
    bool lineDrawing;
  };
  const Case cases[] = {
      // UTF-8: the glyph itself.
      {0xB0, CharacterSet::Utf8, "░", false},
      {0x82, CharacterSet::Utf8, "é", false},
      // ASCII stays ASCII everywhere.
      {'A', CharacterSet::Ascii, "A", false},
      {'~', CharacterSet::Latin1, "~", false},
      // The shades and lines from the line-drawing set.
      {0xB0, CharacterSet::Ascii, "a", true},
      {0xB1, CharacterSet::Latin1, "a", true},
      {0xB2, CharacterSet::Latin9, "a", true},
      {0xC4, CharacterSet::Ascii, "q", true},   // single horizontal
      {0xCD, CharacterSet::Latin1, "q", true},  // double horizontal
      {0xC9, CharacterSet::Ascii, "l", true},   // double upper left
      {0xD9, CharacterSet::Ascii, "j", true},
      {0xCE, CharacterSet::Ascii, "n", true},
      // Latin-1's own characters where it has them, the line-drawing set's
      // signs where ASCII lacks them.
      {0x82, CharacterSet::Latin1, "\xE9", false},
      {0xE1, CharacterSet::Latin1, "\xDF", false},  // sharp s
      {0xF8, CharacterSet::Latin1, "\xB0", false},  // degree sign
      {0xF8, CharacterSet::Ascii, "f", true},
      {0x9C, CharacterSet::Ascii, "}", true},  // pound sign
      {0xFF, CharacterSet::Latin1, "\xA0", false},
      // Latin-9 lacks the halves and quarters Latin-1 has.
      {0xAB, CharacterSet::Latin1, "\xBD", false},
      {0xAB, CharacterSet::Latin9, "/", false},
      // Plain characters where neither has the glyph.
      {0x82, CharacterSet::Ascii, "e", false},
      {0xDB, CharacterSet::Latin1, "#", false},  // full block
      {0x10, CharacterSet::Ascii, ">", false},
      {0x00, CharacterSet::Ascii, " ", false},
      {0xEC, CharacterSet::Ascii, "8", false},  // infinity
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    const CellGlyph glyph = cellGlyph(c.byte, c.set);
    EXPECT_EQ(glyph.bytes, c.bytes);
    EXPECT_EQ(glyph.lineDrawing, c.lineDrawing);
  }
}

// Whatever the set, every glyph is one cell: one character that is no control.
TEST(CellGlyphsTest, EveryGlyphOfAnEightBitSetIsOnePrintableByte) {
  for (const CharacterSet set : {CharacterSet::Latin1, CharacterSet::Latin9, CharacterSet::Ascii}) {
    for (int byte = 0; byte < 256; ++byte) {
      SCOPED_TRACE(byte);
      const CellGlyph glyph = cellGlyph(static_cast<std::uint8_t>(byte), set);
      ASSERT_EQ(glyph.bytes.size(), 1u);
      const auto sent = static_cast<unsigned char>(glyph.bytes[0]);
      EXPECT_TRUE((sent >= 0x20 && sent < 0x7F) || (set != CharacterSet::Ascii && sent >= 0xA0));
    }
  }
}

TEST(CellGlyphsTest, TheLineDrawingSetIsChosenOnlyForItsRunAndGivenBack) {
  GlyphWriter writer(CharacterSet::Ascii);
  std::string out;
  for (const int byte : {0x41, 0xB0, 0xB1, 0x82, 0xC4})
    writer.append(out, static_cast<std::uint8_t>(byte));
  writer.finish(out);
  EXPECT_EQ(out, "A\x1b(0aa\x1b(Be\x1b(0q\x1b(B");

  GlyphWriter utf8(CharacterSet::Utf8);
  std::string plain;
  utf8.append(plain, 0xB0);
  utf8.finish(plain);
  EXPECT_EQ(plain, "░");
}

}  // namespace
}  // namespace peltaro
