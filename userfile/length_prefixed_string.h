#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace peltaro {

// A fixed-size text field of S bytes: byte 0 counts the characters (0-255),
// bytes 1..S-1 hold them, so the field holds at most S-1 characters. The
// characters are code page 437 bytes taken as they are.

/// The blank that fills a field after its characters.
inline constexpr std::uint8_t kFieldFiller = 0x20;
/// The most characters a length byte can count, whatever the field's size.
inline constexpr std::size_t kMaxFieldCharacters = 255;

/// A text field of the user file, S bytes: a length byte, then at most S - 1
/// characters; the bytes after the counted ones are blanks when written.
using LengthPrefixedString = std::span<std::uint8_t>;

/// The counted characters of `field`, never more than its S-1 bytes of text;
/// throws Failure(Internal) for a field without a length byte.
std::string decode(std::span<const std::uint8_t> field);

/// The bytes that decode copies, where they lie in `field`; throws as decode does.
std::span<const std::uint8_t> decodedBytes(std::span<const std::uint8_t> field);

/// Rewrites all of `field`: length byte, `text`, blanks to the end. A text
/// longer than S-1 or kMaxFieldCharacters throws Failure(Overflow, "encode")
/// and leaves the field as it was.
void encode(std::string_view text, LengthPrefixedString field);

}  // namespace peltaro
