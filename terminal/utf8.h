#pragma once

// The shape of UTF-8 as terminals send it, for whatever reads their bytes.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace peltaro::utf8 {

/// What a lead byte says: how many continuation bytes follow it and the
/// bits of the code point it holds itself.
struct Lead {
  std::size_t continuations;
  char32_t bits;
};

/// The lead byte's meaning; nothing for a byte that starts no character
/// (ASCII, a continuation byte, 0xC0, 0xC1 and 0xF5 on).
constexpr std::optional<Lead> lead(std::uint8_t byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return Lead{1, byte & 0x1Fu};
  if (byte >= 0xE0 && byte <= 0xEF) return Lead{2, byte & 0x0Fu};
  if (byte >= 0xF0 && byte <= 0xF4) return Lead{3, byte & 0x07u};
  return std::nullopt;
}

/// Whether `byte` may be continuation byte `k` (from 1) after `leadByte`. The
/// second byte's range also rules out overlong forms, surrogates and code
/// points past U+10FFFF.
constexpr bool continues(std::uint8_t leadByte, std::size_t k, std::uint8_t byte) {
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (k == 1) {
    if (leadByte == 0xE0) low = 0xA0;
    if (leadByte == 0xED) high = 0x9F;
    if (leadByte == 0xF0) low = 0x90;
    if (leadByte == 0xF4) high = 0x8F;
  }
  return byte >= low && byte <= high;
}

/// The bits a continuation byte adds to the code point.
constexpr char32_t continuationBits(std::uint8_t byte) { return byte & 0x3Fu; }

}  // namespace peltaro::utf8
