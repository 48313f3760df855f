#include "platform/cp437.h"

#include <array>
#include <utility>

#include "platform/utf8_encoding.h"

namespace peltaro {
namespace {

// The glyph of every byte, as a code point. The pictures of 0x10 and 0x11 are
// the pointers U+25BA and U+25C4 rather than the triangles U+25B6 and U+25C0,
// which many fonts draw as coloured emoji.
// clang-format off
constexpr std::array<char32_t, 256> kCodePoints = {
    // 0x00
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    // 0x10
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 0x20
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    // 0x30
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    // 0x40
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    // 0x50
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    // 0x60
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    // 0x70
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 0x80
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    // 0x90
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    // 0xA0
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    // 0xB0
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    // 0xC0
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    // 0xD0
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    // 0xE0
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    // 0xF0
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};
// clang-format on

// Characters a keyboard or a font may produce for a glyph that the table
// holds under another code point.
constexpr std::pair<char32_t, std::uint8_t> kAliases[] = {
    {U'\u03B2', 0xE1},  // Greek beta, drawn like the sharp s
    {U'\u03BC', 0xE6},  // Greek mu, drawn like the micro sign
    {U'\u2126', 0xEA},  // ohm sign, drawn like Greek omega
    {U'\u25B6', 0x10},  // the triangles the pointers are often typed as
    {U'\u25C0', 0x11},
};

struct GlyphTable {
  std::array<std::array<char, kMaxUtf8Bytes>, 256> bytes{};
  std::array<std::uint8_t, 256> length{};
};

constexpr GlyphTable makeGlyphTable() {
  GlyphTable table;
  for (std::size_t i = 0; i < kCodePoints.size(); ++i) {
    table.length[i] = static_cast<std::uint8_t>(encodeUtf8(kCodePoints[i], table.bytes[i]));
  }
  return table;
}

constexpr GlyphTable kGlyphs = makeGlyphTable();

}  // namespace

std::string_view cp437Glyph(std::uint8_t byte) {
  return {kGlyphs.bytes[byte].data(), kGlyphs.length[byte]};
}

char32_t cp437CodePoint(std::uint8_t byte) { return kCodePoints[byte]; }

std::optional<std::uint8_t> cp437FromCodePoint(char32_t codePoint) {
  if (codePoint < 0x20 || codePoint == 0x7F) return std::nullopt;
  if (codePoint < 0x7F) return static_cast<std::uint8_t>(codePoint);
  // Bytes 0x01-0x1F hold pictures too, so the search covers the whole table
  // but byte 0, whose blank is the space already answered above.
  for (std::size_t i = 1; i < kCodePoints.size(); ++i) {
    if (i >= 0x20 && i < 0x7F) continue;
    if (kCodePoints[i] == codePoint) return static_cast<std::uint8_t>(i);
  }
  for (const auto& [alias, byte] : kAliases) {
    if (alias == codePoint) return byte;
  }
  return std::nullopt;
}

}  // namespace peltaro
