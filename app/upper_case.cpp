/*
 * Applies upperCaseByte to whole texts, either into a new string or on the fly during a
 * comparison.
 */
#include "app/upper_case.h"

namespace peltaro {
namespace {

// char may be signed, so the byte passes through std::uint8_t.
char upperCaseChar(char c) {
  return static_cast<char>(upperCaseByte(static_cast<std::uint8_t>(c)));
}

}  // namespace

std::string upperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = upperCaseChar(c);
  return result;
}

bool equalsUpperCased(std::span<const std::uint8_t> bytes, std::string_view text) {
  // Must come first: the loop indexes both by the length of `bytes`.
  if (bytes.size() != text.size()) return false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (upperCaseChar(static_cast<char>(bytes[i])) != text[i]) return false;
  }
  return true;
}

}  // namespace peltaro
