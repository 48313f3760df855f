#include "terminal/character_set.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/utf8_encoding.h"

namespace peltaro {
namespace {

// The bytes where Latin-9 differs from Latin-1, and what they stand for.
constexpr std::array<std::pair<unsigned char, char32_t>, 8> kLatin9Differences = {{
    {0xA4, U'\u20AC'},  // euro sign
    {0xA6, U'\u0160'},  // S with caron
    {0xA8, U'\u0161'},
    {0xB4, U'\u017D'},  // Z with caron
    {0xB8, U'\u017E'},
    {0xBC, U'\u0152'},  // OE ligature
    {0xBD, U'\u0153'},
    {0xBE, U'\u0178'},  // Y with diaeresis
}};

// Upper case, without '-' and '_': "utf8", "UTF-8" and "utf_8" alike.
std::string normalised(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c == '-' || c == '_') continue;
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

void appendUtf8(std::string& out, char32_t c) {
  std::array<char, kMaxUtf8Bytes> bytes{};
  out.append(bytes.data(), encodeUtf8(c, bytes));
}

}  // namespace

CharacterSet characterSetNamed(std::string_view codeset) {
  const std::string name = normalised(codeset);
  if (name == "UTF8") return CharacterSet::Utf8;
  if (name == "ISO88591" || name == "LATIN1") return CharacterSet::Latin1;
  if (name == "ISO885915" || name == "LATIN9") return CharacterSet::Latin9;
  return CharacterSet::Ascii;
}

CharacterSet localeCharacterSet() {
  // A locale object of its own: setlocale would change what the C library's
  // character classes mean for the whole program.
  const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return CharacterSet::Ascii;
  const CharacterSet set = characterSetNamed(::nl_langinfo_l(CODESET, locale));
  ::freelocale(locale);
  return set;
}

char32_t latin9Character(unsigned char byte) {
  const auto* difference = std::find_if(kLatin9Differences.begin(), kLatin9Differences.end(),
                                        [byte](const auto& entry) { return entry.first == byte; });
  return difference != kLatin9Differences.end() ? difference->second : byte;
}

std::string typedAsUtf8(std::string_view bytes, CharacterSet set) {
  if (set == CharacterSet::Utf8 || set == CharacterSet::Ascii) return std::string(bytes);
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    appendUtf8(out, set == CharacterSet::Latin9 ? latin9Character(byte) : byte);
  }
  return out;
}

}  // namespace peltaro
