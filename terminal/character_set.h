#pragma once

#include <string>
#include <string_view>

namespace peltaro {

/// The character set of the bytes between the program and the terminal
/// beyond ASCII, as the locale names it.
enum class CharacterSet {
  Utf8,    ///< every glyph as its UTF-8
  Latin1,  ///< ISO 8859-1: one byte per character, those of 0xA0-0xFF
  Latin9,  ///< ISO 8859-15: Latin-1 with eight of those bytes for others (the euro sign, ...)
  Ascii,   ///< 7 bits only: the C locale's
};

/// The set a locale's codeset (`nl_langinfo(CODESET)`) names: "UTF-8",
/// "ISO-8859-1", "ISO-8859-15", spelt in any case, with or without the
/// dashes. Any other (the C locale's "ANSI_X3.4-1968" among them) is ASCII,
/// the one set every terminal shares.
CharacterSet characterSetNamed(std::string_view codeset);

/// The set of the locale the environment chooses for characters (LC_ALL,
/// LC_CTYPE, LANG), read without changing the program's own locale.
CharacterSet localeCharacterSet();

/// `bytes` as a terminal of `set` typed them, in UTF-8, which the key
/// decoder reads: in Latin-1 and Latin-9 each byte from 0x80 on is one
/// character. UTF-8 stays as it is, and so do the bytes of an ASCII terminal,
/// which has none from 0x80 on: those are read as UTF-8, as a terminal that
/// sends them most likely means them.
std::string typedAsUtf8(std::string_view bytes, CharacterSet set);

/// The character a Latin-9 byte from 0xA0 on stands for (its eight
/// differences from Latin-1 included); Latin-1's bytes are their own
/// characters.
char32_t latin9Character(unsigned char byte);

}  // namespace peltaro
