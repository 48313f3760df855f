#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace peltaro {
namespace {

// Decodes one UTF-8 character of at most three bytes; the glyph table needs no
// more.
char32_t decodeOne(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (text.size() == 1) return byte(0);
  if (text.size() == 2) return ((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
  return ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
}

TEST(Cp437Test, WellKnownBytesBothWays) {
  struct Case {
    std::uint8_t byte;
    std::string_view utf8;
  } const cases[] = {
      {0x01, "☺"}, {0x03, "♥"}, {0x10, "►"},      {0x11, "◄"}, {0x1B, "←"}, {0x1F, "▼"},
      {0x20, " "}, {0x41, "A"}, {0x7E, "~"},      {0x7F, "⌂"}, {0x80, "Ç"}, {0x9B, "¢"},
      {0x9E, "₧"}, {0xB3, "│"}, {0xC9, "╔"},      {0xDB, "█"}, {0xE1, "ß"}, {0xE6, "µ"},
      {0xEA, "Ω"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(cp437Glyph(c.byte), c.utf8);
    EXPECT_EQ(cp437FromCodePoint(decodeOne(c.utf8)), c.byte);
  }
}

TEST(Cp437Test, ByteZeroIsABlankAndNoGlyphIsAControlCode) {
  EXPECT_EQ(cp437Glyph(0x00), " ");
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string_view glyph = cp437Glyph(static_cast<std::uint8_t>(b));
    ASSERT_FALSE(glyph.empty());
    const auto lead = static_cast<unsigned char>(glyph[0]);
    EXPECT_TRUE(lead >= 0x20 && lead != 0x7F);
    // A C1 control (U+0080-U+009F) would act as a control on some terminals.
    const char32_t c = decodeOne(glyph);
    EXPECT_FALSE(c >= 0x80 && c < 0xA0);
  }
}

TEST(Cp437Test, EveryPrintableByteRoundTrips) {
  for (int b = 0x01; b < 256; ++b) {
    SCOPED_TRACE(b);
    const char32_t c = decodeOne(cp437Glyph(static_cast<std::uint8_t>(b)));
    EXPECT_EQ(cp437FromCodePoint(c), static_cast<std::uint8_t>(b));
  }
}

TEST(Cp437Test, ReverseOfAliasesControlsAndForeignCharacters) {
  struct Case {
    char32_t codePoint;
    std::optional<std::uint8_t> expected;
  } const cases[] = {
      {U'\u03B2', 0xE1},     // beta for sharp s
      {U'\u03BC', 0xE6},     // mu for micro
      {U'\u2126', 0xEA},     // ohm for omega
      {U'\u25B6', 0x10},     // triangle for pointer
      {U'\u00A0', 0xFF},     //
      {0x00, std::nullopt},  // controls come as control bytes
      {0x1B, std::nullopt},  //
      {0x7F, std::nullopt},  //
      {U'€', std::nullopt},  // not in the code page
      {U'\u0085', std::nullopt}, {U'日', std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.codePoint));
    EXPECT_EQ(cp437FromCodePoint(c.codePoint), c.expected);
  }
}

}  // namespace
}  // namespace peltaro
