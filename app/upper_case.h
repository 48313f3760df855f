#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace peltaro {

/// The program's one upper-casing rule, for the command word, the settings the
/// dialogue saves and the guest's real name in the records: the letters a-z
/// become A-Z and every other byte stays as it is.
constexpr std::uint8_t upperCaseByte(std::uint8_t byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<std::uint8_t>(byte - 'a' + 'A') : byte;
}

/// `text` with upperCaseByte applied to each byte.
std::string upperCase(std::string_view text);

/// Whether `bytes`, upper-cased, are exactly `text`; compares in place and
/// allocates nothing.
bool equalsUpperCased(std::span<const std::uint8_t> bytes, std::string_view text);

}  // namespace peltaro
