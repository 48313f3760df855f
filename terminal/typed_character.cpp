/*
 * Decodes the one UTF-8 character at the head of a non-empty buffer and turns it into a key event
 * carrying its code page 437 byte.
 */
#include "terminal/typed_character.h"

#include <cstdint>
#include <optional>

#include "platform/cp437.h"
#include "terminal/utf8.h"

namespace peltaro {
namespace {

KeySequence key(std::size_t length, Key key) { return {KeySequence::Kind::Event, length, key}; }

}  // namespace

KeySequence readTypedCharacter(std::string_view bytes) {
  const auto leadByte = static_cast<std::uint8_t>(bytes[0]);
  const std::optional<utf8::Lead> lead = utf8::lead(leadByte);
  if (!lead) return key(1, Key::other());
  char32_t codePoint = lead->bits;
  const std::size_t length = lead->continuations + 1;
  for (std::size_t k = 1; k < length; ++k) {
    // The input ends inside a character that is valid so far, so no Key::other() is reported for
    // it.
    if (k >= bytes.size()) return {};
    const auto b = static_cast<std::uint8_t>(bytes[k]);
    // Length k leaves out the byte that broke the character: E2 41 gives length 1.
    if (!utf8::continues(leadByte, k, b)) return key(k, Key::other());
    // C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    codePoint = (codePoint << 6) | utf8::continuationBits(b);
  }
  // So that typing a note sign is not Enter.
  const std::optional<std::uint8_t> byte = cp437FromCodePoint(codePoint);
  if (!byte || *byte < 0x20) return key(length, Key::other());
  return key(length, Key::character(*byte));
}

}  // namespace peltaro
