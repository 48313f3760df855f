#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace peltaro {

/// The UTF-8 form of the glyph a PC text screen shows for `byte`: every one of
/// the 256 bytes has one (0x00 a blank, 0x01-0x1F and 0x7F the pictures, 0xFF
/// a no-break space), so no byte can reach a terminal as a control code.
std::string_view cp437Glyph(std::uint8_t byte);

/// The code point of that glyph.
char32_t cp437CodePoint(std::uint8_t byte);

/// The byte whose glyph is `codePoint`, or nothing when code page 437 has no
/// such character. Printable ASCII maps to itself; a few look-alikes (Greek
/// beta, mu, the ohm sign) map to the byte drawn the same way. C0 controls and
/// DEL give nothing: keys send those as control bytes, not as glyphs.
std::optional<std::uint8_t> cp437FromCodePoint(char32_t codePoint);

}  // namespace peltaro
