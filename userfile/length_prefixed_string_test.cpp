/*
 * Checks decoding and encoding of length-prefixed fields at the edges of their capacity. Decoding
 * meets length bytes below, at and above what the field holds. Encoding starts from fields filled
 * with 0x55, so that a byte it fails to write, or one written by a call that is refused, shows up.
 */
#include "userfile/length_prefixed_string.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/failure.h"
#include "userfile/user_record.h"

namespace peltaro {
namespace {

// A real-name field whose text bytes are 'a', 'b', ... so that every count
// of characters shows as a distinct prefix.
std::array<std::uint8_t, kRealNameSize> realNameField(std::uint8_t lengthByte) {
  std::array<std::uint8_t, kRealNameSize> field{};
  field[0] = lengthByte;
  for (std::size_t i = 1; i < field.size(); ++i) {
    // Byte 26 is 'z' and byte 27 starts again at 'a', so the last of the 36 text bytes is 'j'.
    field[i] = static_cast<std::uint8_t>('a' + (i - 1) % 26);
  }
  return field;
}

TEST(LengthPrefixedStringTest, DecodeTakesCountedCharactersUpToCapacity) {
  const std::string all36 = "abcdefghijklmnopqrstuvwxyzabcdefghij";
  // The field holds 36 characters, so length bytes 37, 38, 200 and 255 all give the same 36.
  struct {
    std::uint8_t lengthByte;
    std::string expected;
  } const cases[] = {
      {0, ""},     {1, "a"},     {3, "abc"},   {35, all36.substr(0, 35)}, {36, all36}, {37, all36},
      {38, all36}, {200, all36}, {255, all36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.lengthByte));
    const auto field = realNameField(c.lengthByte);
    EXPECT_EQ(decode(field), c.expected);
    const std::span<const std::uint8_t> inPlace = decodedBytes(field);
    // The span must lie in the field itself, right after the length byte, not in a copy.
    EXPECT_EQ(inPlace.data(), field.data() + 1);
    EXPECT_EQ(inPlace.size(), c.expected.size());
  }
}

TEST(LengthPrefixedStringTest, DecodeKeepsBytesAsTheyAre) {
  // The count of 6 ends the text at 'T' and leaves out 'x' and 'y'; the zero byte in the middle
  // does not end it.
  const std::uint8_t field[] = {6, 'G', 'u', ' ', 0x00, 0xE9, 'T', 'x', 'y'};
  // The explicit size keeps the string constructor from stopping at the zero.
  EXPECT_EQ(decode(field), std::string("Gu \0\xE9T", 6));
}

TEST(LengthPrefixedStringTest, EncodeFillsTheWholeField) {
  // Characters and blanks add up to 20 in each case, the field's size less its length byte.
  struct {
    std::string text;
    std::uint8_t lengthByte;
    std::size_t blanks;
  } const cases[] = {
      {"", 0, 20},
      {"ABC", 3, 17},
      {"pass word", 9, 11},
      {"12345678901234567890", 20, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::array<std::uint8_t, kPasswordSize> field;
    field.fill(0x55);
    encode(c.text, field);
    EXPECT_EQ(field[0], c.lengthByte);
    EXPECT_EQ(std::string(field.begin() + 1, field.begin() + 1 + c.lengthByte), c.text);
    EXPECT_EQ(std::string(field.end() - static_cast<std::ptrdiff_t>(c.blanks), field.end()),
              std::string(c.blanks, ' '));
    EXPECT_EQ(decode(field), c.text);
  }
}

TEST(LengthPrefixedStringTest, EncodeRefusesTextBeyondCapacityAndKeepsField) {
  std::array<std::uint8_t, kPasswordSize> field;
  field.fill(0x55);
  const auto before = field;
  // 21 is one more than the field holds; 255 would still fit the length byte, so there too the
  // field's size is what refuses it.
  for (const std::string& text : {std::string(21, 'X'), std::string(255, 'X')}) {
    SCOPED_TRACE(text.size());
    try {
      encode(text, field);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), FailureKind::Overflow);
      EXPECT_EQ(failure.operation(), "encode");
    }
    EXPECT_EQ(field, before);
  }
}

// A length byte counts at most 255 characters: in a wider field a longer text
// must not wrap the count (256 would read back as an empty text).
TEST(LengthPrefixedStringTest, EncodeInAFieldWiderThanALengthByteCounts) {
  std::array<std::uint8_t, 300> field;
  field.fill(0x55);
  const auto before = field;
  // The field has room for 299 characters, so it is the limit of the length byte that refuses 256.
  EXPECT_THROW(encode(std::string(256, 'L'), field), Failure);
  EXPECT_EQ(field, before);

  encode(std::string(255, 'L'), field);
  EXPECT_EQ(field[0], 255);
  EXPECT_EQ(decode(field), std::string(255, 'L'));
  // 300 bytes less the length byte and 255 characters leave 44 blanks at the end.
  EXPECT_EQ(field.back(), kFieldFiller);
}

}  // namespace
}  // namespace peltaro
