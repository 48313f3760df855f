/*
 * Checks that both functions change a-z alone and that the comparison upper-cases only its first
 * argument, so a lower-case `text` never matches.
 */
#include "app/upper_case.h"

#include <gtest/gtest.h>

#include <string>

namespace peltaro {
namespace {

TEST(UpperCase, UpperCaseChangesOnlyLetters) {
  // '{' directly follows 'z' in ASCII and guards the upper end of the range; 0x81 stands for bytes
  // above ASCII.
  EXPECT_EQ(upperCase("guest user \x81z{"), "GUEST USER \x81Z{");
}

TEST(UpperCase, EqualsUpperCasedComparesLengthAndUpperCasedBytes) {
  struct {
    std::string_view bytes;
    std::string_view text;
    bool equal;
  } const cases[] = {
      {"Guest", "GUEST", true},
      {"GUEST", "GUEST", true},
      {"guest user \x81z{", "GUEST USER \x81Z{", true},
      {"", "", true},
      // Only a-z change: the text must hold the other bytes as they are.
      {"\x81", "\x9a", false},
      {"Guest", "Guest", false},
      {"Guest", "GUES", false},
      {"Gues", "GUEST", false},
      {"Guest ", "GUEST", false},
      {"", "GUEST", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bytes) + " / " + std::string(c.text));
    // The views hold char, while the function takes unsigned bytes as a record stores them.
    const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    EXPECT_EQ(equalsUpperCased({data, c.bytes.size()}, c.text), c.equal);
  }
}

}  // namespace
}  // namespace peltaro
