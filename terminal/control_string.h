#pragma once

#include <cstddef>
#include <string_view>

namespace peltaro {

/// The longest control string (OSC, DCS, SOS, PM, APC) the decoder drops,
/// from its ESC on. At this bound the string counts as ended: whatever comes
/// next is read as keys again, so that one without its terminator cannot
/// swallow the keys after it for ever.
inline constexpr std::size_t kLongestControlString = 4096;

/// Whether ESC followed by `c` starts a control string.
constexpr bool startsControlString(char c) {
  return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_';
}

/// Follows the body of a control string (OSC, DCS, SOS, PM, APC: ESC ] P X
/// ^ _) byte by byte to its end: ST (ESC \, or its 8-bit form 0x9C, as a
/// byte of its own or as UTF-8), BEL for OSC, or kLongestControlString
/// bytes. A 0x9C inside a UTF-8 character (the Ü of a title) does not end it.
class ControlStringScan {
 public:
  /// For the string that `introducer` (the byte after its ESC) starts.
  explicit ControlStringScan(char introducer) : bellEnds_(introducer == ']') {}

  /// Takes the bytes of `bytes` that still belong to the string, up to and
  /// including the one that ends it; how many that is.
  std::size_t follow(std::string_view bytes);
  /// Whether the string has ended.
  bool ended() const { return ended_; }

 private:
  bool bellEnds_;
  bool ended_ = false;
  bool afterEscape_ = false;
  bool afterC2_ = false;           // the lead byte of U+0080-U+00BF came last
  int continuationBytesLeft_ = 0;  // of the UTF-8 character under way
  std::size_t length_ = 2;         // the introducer counts
};

}  // namespace peltaro
