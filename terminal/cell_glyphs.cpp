/*
 * Turns a code page 437 byte into what a terminal of a given character set is sent. For UTF-8 the
 * glyph's own encoding is passed on; the other sets share a lookup in 256-entry tables, which are
 * built on first use and then only read. GlyphWriter puts a run of such glyphs into a string and
 * remembers between calls which set G0 holds, so a run has to be closed with finish() before other
 * text follows.
 */
#include "terminal/cell_glyphs.h"

#include <array>
#include <cstddef>

#include "platform/cp437.h"

namespace peltaro {
namespace {

// A glyph's stand-in on a terminal that lacks it: a character of the VT100
// line-drawing set, or a plain ASCII one.
struct StandIn {
  char32_t glyph;
  // For a line-drawing entry this is the ASCII code that selects the shape while that set is
  // chosen: 'q' shows as a horizontal line there, but as the letter q otherwise.
  char character;
  bool lineDrawing;
};

constexpr bool kDrawn = true;
constexpr bool kPlain = false;

// clang-format off
constexpr StandIn kStandIns[] = {
    // Shades, the VT100's one checkerboard for all three.
    {U'░', 'a', kDrawn}, {U'▒', 'a', kDrawn}, {U'▓', 'a', kDrawn},
    // Lines: double and mixed ones as the single line of the same shape.
    {U'─', 'q', kDrawn}, {U'═', 'q', kDrawn}, {U'│', 'x', kDrawn}, {U'║', 'x', kDrawn},
    {U'┌', 'l', kDrawn}, {U'╔', 'l', kDrawn}, {U'╒', 'l', kDrawn}, {U'╓', 'l', kDrawn},
    {U'┐', 'k', kDrawn}, {U'╗', 'k', kDrawn}, {U'╕', 'k', kDrawn}, {U'╖', 'k', kDrawn},
    {U'└', 'm', kDrawn}, {U'╚', 'm', kDrawn}, {U'╘', 'm', kDrawn}, {U'╙', 'm', kDrawn},
    {U'┘', 'j', kDrawn}, {U'╝', 'j', kDrawn}, {U'╛', 'j', kDrawn}, {U'╜', 'j', kDrawn},
    {U'├', 't', kDrawn}, {U'╞', 't', kDrawn}, {U'╟', 't', kDrawn}, {U'╠', 't', kDrawn},
    {U'┤', 'u', kDrawn}, {U'╡', 'u', kDrawn}, {U'╢', 'u', kDrawn}, {U'╣', 'u', kDrawn},
    {U'┬', 'w', kDrawn}, {U'╤', 'w', kDrawn}, {U'╥', 'w', kDrawn}, {U'╦', 'w', kDrawn},
    {U'┴', 'v', kDrawn}, {U'╧', 'v', kDrawn}, {U'╨', 'v', kDrawn}, {U'╩', 'v', kDrawn},
    {U'┼', 'n', kDrawn}, {U'╪', 'n', kDrawn}, {U'╫', 'n', kDrawn}, {U'╬', 'n', kDrawn},
    // The set's other signs.
    {U'°', 'f', kDrawn}, {U'±', 'g', kDrawn}, {U'≤', 'y', kDrawn}, {U'≥', 'z', kDrawn},
    {U'π', '{', kDrawn}, {U'£', '}', kDrawn}, {U'·', '~', kDrawn}, {U'∙', '~', kDrawn},
    {U'♦', '`', kDrawn},
    // Blocks and pictures.
    {U'█', '#', kPlain}, {U'▄', '#', kPlain}, {U'▌', '#', kPlain}, {U'▐', '#', kPlain},
    {U'▀', '#', kPlain}, {U'■', '#', kPlain}, {U'▬', '-', kPlain},
    {U'☺', 'o', kPlain}, {U'☻', 'o', kPlain}, {U'•', 'o', kPlain}, {U'◘', 'o', kPlain},
    {U'○', 'o', kPlain}, {U'◙', 'o', kPlain}, {U'♥', '*', kPlain}, {U'♣', '*', kPlain},
    {U'♠', '*', kPlain}, {U'♂', '*', kPlain}, {U'♀', '*', kPlain}, {U'♪', '*', kPlain},
    {U'♫', '*', kPlain}, {U'☼', '*', kPlain}, {U'►', '>', kPlain}, {U'◄', '<', kPlain},
    {U'▲', '^', kPlain}, {U'▼', 'v', kPlain}, {U'↑', '^', kPlain}, {U'↓', 'v', kPlain},
    {U'→', '>', kPlain}, {U'←', '<', kPlain}, {U'↕', '|', kPlain}, {U'↨', '|', kPlain},
    {U'↔', '-', kPlain}, {U'‼', '!', kPlain}, {U'¶', 'P', kPlain}, {U'§', 'S', kPlain},
    {U'∟', 'L', kPlain}, {U'⌂', '^', kPlain}, {U'\u00A0', ' ', kPlain},
    // Letters without their marks.
    {U'Ç', 'C', kPlain}, {U'ü', 'u', kPlain}, {U'é', 'e', kPlain}, {U'â', 'a', kPlain},
    {U'ä', 'a', kPlain}, {U'à', 'a', kPlain}, {U'å', 'a', kPlain}, {U'ç', 'c', kPlain},
    {U'ê', 'e', kPlain}, {U'ë', 'e', kPlain}, {U'è', 'e', kPlain}, {U'ï', 'i', kPlain},
    {U'î', 'i', kPlain}, {U'ì', 'i', kPlain}, {U'Ä', 'A', kPlain}, {U'Å', 'A', kPlain},
    {U'É', 'E', kPlain}, {U'æ', 'a', kPlain}, {U'Æ', 'A', kPlain}, {U'ô', 'o', kPlain},
    {U'ö', 'o', kPlain}, {U'ò', 'o', kPlain}, {U'û', 'u', kPlain}, {U'ù', 'u', kPlain},
    {U'ÿ', 'y', kPlain}, {U'Ö', 'O', kPlain}, {U'Ü', 'U', kPlain}, {U'á', 'a', kPlain},
    {U'í', 'i', kPlain}, {U'ó', 'o', kPlain}, {U'ú', 'u', kPlain}, {U'ñ', 'n', kPlain},
    {U'Ñ', 'N', kPlain}, {U'ª', 'a', kPlain}, {U'º', 'o', kPlain}, {U'ƒ', 'f', kPlain},
    {U'₧', 'P', kPlain}, {U'¢', 'c', kPlain}, {U'¥', 'Y', kPlain},
    // Other signs.
    {U'¿', '?', kPlain}, {U'¡', '!', kPlain}, {U'«', '<', kPlain}, {U'»', '>', kPlain},
    {U'⌐', '-', kPlain}, {U'¬', '-', kPlain}, {U'½', '/', kPlain}, {U'¼', '/', kPlain},
    {U'÷', '/', kPlain}, {U'≈', '~', kPlain}, {U'≡', '=', kPlain}, {U'√', 'v', kPlain},
    {U'ⁿ', 'n', kPlain}, {U'²', '2', kPlain}, {U'⌠', '|', kPlain}, {U'⌡', '|', kPlain},
    {U'∞', '8', kPlain}, {U'∩', 'n', kPlain},
    // Greek letters as the Latin ones they look like.
    {U'α', 'a', kPlain}, {U'ß', 'B', kPlain}, {U'Γ', 'G', kPlain}, {U'Σ', 'S', kPlain},
    {U'σ', 's', kPlain}, {U'µ', 'u', kPlain}, {U'τ', 't', kPlain}, {U'Φ', 'F', kPlain},
    {U'Θ', 'O', kPlain}, {U'Ω', 'O', kPlain}, {U'δ', 'd', kPlain}, {U'φ', 'f', kPlain},
    {U'ε', 'e', kPlain},
};
// clang-format on

// One glyph's bytes, kept in the table so that a view of them stays valid.
struct Form {
  std::array<char, 1> bytes{};
  bool lineDrawing = false;
};

using FormTable = std::array<Form, 256>;

// Whether the 8-bit set holds `glyph` as a byte of its own; that byte.
bool inLatinSet(char32_t glyph, CharacterSet set, char& byte) {
  // From 0xA0 to 0xFF a Latin-1 byte equals its code point. The bytes 0x80 to 0x9F are control
  // codes in these sets, so nothing below 0xA0 is accepted. On false, `byte` is left as it was,
  // which makeForms relies on.
  if (glyph < 0xA0 || glyph > 0xFF) return false;
  const auto candidate = static_cast<unsigned char>(glyph);
  if (set == CharacterSet::Latin9 && latin9Character(candidate) != glyph) return false;
  byte = static_cast<char>(candidate);
  return true;
}

FormTable makeForms(CharacterSet set) {
  FormTable forms{};
  for (std::size_t i = 0; i < forms.size(); ++i) {
    const char32_t glyph = cp437CodePoint(static_cast<std::uint8_t>(i));
    Form& form = forms[i];
    // Stays in place when none of the steps below finds a form.
    form.bytes[0] = '?';
    // 0x7F is left out because it is the DEL control, not a printable character.
    if (glyph >= 0x20 && glyph < 0x7F) {
      form.bytes[0] = static_cast<char>(glyph);
      continue;
    }
    if (set != CharacterSet::Ascii && inLatinSet(glyph, set, form.bytes[0])) continue;
    for (const StandIn& standIn : kStandIns) {
      if (standIn.glyph != glyph) continue;
      form.bytes[0] = standIn.character;
      form.lineDrawing = standIn.lineDrawing;
      break;
    }
  }
  return forms;
}

const FormTable& formsIn(CharacterSet set) {
  // The first call builds all three tables, whichever set it asks for. They are static and never
  // change, so views into them stay valid for later callers.
  static const FormTable latin1 = makeForms(CharacterSet::Latin1);
  static const FormTable latin9 = makeForms(CharacterSet::Latin9);
  static const FormTable ascii = makeForms(CharacterSet::Ascii);
  if (set == CharacterSet::Latin1) return latin1;
  if (set == CharacterSet::Latin9) return latin9;
  return ascii;
}

}  // namespace

CellGlyph cellGlyph(std::uint8_t byte, CharacterSet set) {
  // Must come before the table lookup, since formsIn would answer Utf8 with the ASCII table.
  if (set == CharacterSet::Utf8) return {cp437Glyph(byte), false};
  const Form& form = formsIn(set)[byte];
  return {{form.bytes.data(), form.bytes.size()}, form.lineDrawing};
}

void GlyphWriter::append(std::string& out, std::uint8_t byte) {
  const CellGlyph glyph = cellGlyph(byte, set_);
  // A switch is sent only when the kind of glyph changes. In ASCII, 0x41 0xB0 0xB1 gives "A",
  // ESC(0, "a", "a": the second shade needs no new sequence.
  if (glyph.lineDrawing != lineDrawing_) out += glyph.lineDrawing ? kLineDrawingSet : kAsciiSet;
  lineDrawing_ = glyph.lineDrawing;
  out += glyph.bytes;
}

// Without this, text sent after a line-drawing glyph would show as lines. A second call adds
// nothing, and the writer can be used again afterwards.
void GlyphWriter::finish(std::string& out) {
  if (lineDrawing_) out += kAsciiSet;
  lineDrawing_ = false;
}

}  // namespace peltaro
