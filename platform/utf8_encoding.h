#pragma once

#include <array>
#include <cstddef>

namespace peltaro {

/// The most bytes that a character of the Basic Multilingual Plane takes in
/// UTF-8, the only characters the program writes.
inline constexpr std::size_t kMaxUtf8Bytes = 3;

/// Writes the UTF-8 form of `c`, a code point below 0x10000, to the front of
/// `out`; returns how many bytes it takes.
constexpr std::size_t encodeUtf8(char32_t c, std::array<char, kMaxUtf8Bytes>& out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (c >> 12));
  out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (c & 0x3F));
  return 3;
}

}  // namespace peltaro
