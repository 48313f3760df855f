#include "terminal/character_set.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "terminal/key_decoder.h"

namespace peltaro {
namespace {

TEST(CharacterSetTest, TheLocalesCodesetNamesTheSet) {
  struct Case {
    const char* codeset;
    CharacterSet set;
  };
  const Case cases[] = {
      {"UTF-8", CharacterSet::Utf8},
      {"utf8", CharacterSet::Utf8},
      {"ISO-8859-1", CharacterSet::Latin1},
      {"iso88591", CharacterSet::Latin1},
      {"ISO-8859-15", CharacterSet::Latin9},
      {"ANSI_X3.4-1968", CharacterSet::Ascii},  // the C locale's
      {"KOI8-R", CharacterSet::Ascii},
      {"", CharacterSet::Ascii},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codeset);
    EXPECT_EQ(characterSetNamed(c.codeset), c.set);
  }
}

// What a key decoder reading `set` makes of `typed`: the character codes of
// the keys, -1 for a refused one.
std::vector<int> typedIn(CharacterSet set, const std::string& typed) {
  KeyDecoder decoder(key_table::kGenericKeys, set);
  const std::chrono::steady_clock::time_point start{};
  decoder.feed(typed, start);
  std::vector<int> codes;
  while (const std::optional<KeyEvent> event = decoder.next(start + std::chrono::seconds(1))) {
    const Key& key = std::get<Key>(*event);
    codes.push_back(key.kind == Key::Kind::Character ? key.code : -1);
  }
  return codes;
}

// Typed bytes are read in the terminal's set, to their code page 437 bytes.
TEST(CharacterSetTest, TypedBytesAreReadInTheSet) {
  struct Case {
    const char* name;
    CharacterSet set;
    std::string typed;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {"Latin-1 e acute, A with ring, sharp s",
       CharacterSet::Latin1,
       "\xE9\xC5\xDF",
       {0x82, 0x8F, 0xE1}},
      {"Latin-1 a no-break space and a pound sign",
       CharacterSet::Latin1,
       "\xA0\xA3"
       "a",
       {0xFF, 0x9C, 'a'}},
      // The euro sign has no code page 437 byte; Latin-9's byte for it is
      // Latin-1's currency sign, which has none either. Its one half is
      // Latin-1's alone: in Latin-9 that byte is the oe ligature.
      {"Latin-9 euro sign", CharacterSet::Latin9, "\xA4", {-1}},
      {"Latin-1 one half", CharacterSet::Latin1, "\xBD", {0xAB}},
      {"Latin-9 oe ligature", CharacterSet::Latin9, "\xBD", {-1}},
      {"Latin-9 e acute", CharacterSet::Latin9, "\xE9", {0x82}},
      // A C1 control is no typed character.
      {"Latin-1 C1 control", CharacterSet::Latin1, "\x85x", {-1, 'x'}},
      // UTF-8, and the UTF-8 a terminal sends under an ASCII locale.
      {"UTF-8 e acute", CharacterSet::Utf8, "\xC3\xA9", {0x82}},
      {"ASCII locale, UTF-8 e acute", CharacterSet::Ascii, "\xC3\xA9", {0x82}},
      // In Latin-1 the bytes of UTF-8's S with caron are A with ring and a
      // no-break space.
      {"two Latin-1 characters", CharacterSet::Latin1, "\xC5\xA0", {0x8F, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(typedIn(c.set, c.typed), c.codes);
  }
}

}  // namespace
}  // namespace peltaro
