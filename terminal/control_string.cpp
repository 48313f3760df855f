#include "terminal/control_string.h"

#include <cstdint>

#include "console/control_codes.h"
#include "terminal/utf8.h"

namespace peltaro {
namespace {

constexpr std::uint8_t kStringTerminator = 0x9C;

// How many continuation bytes follow a UTF-8 lead byte; 0 for any other byte.
int continuationBytesAfter(std::uint8_t byte) {
  const std::optional<utf8::Lead> lead = utf8::lead(byte);
  return lead ? static_cast<int>(lead->continuations) : 0;
}

}  // namespace

std::size_t ControlStringScan::follow(std::string_view bytes) {
  std::size_t taken = 0;
  while (!ended_ && taken < bytes.size()) {
    const auto b = static_cast<std::uint8_t>(bytes[taken++]);
    ++length_;
    const bool afterEscape = afterEscape_;
    const bool afterC2 = afterC2_;
    afterEscape_ = false;
    afterC2_ = false;
    if (continuationBytesLeft_ > 0 && b >= 0x80 && b <= 0xBF) {
      --continuationBytesLeft_;
      // C2 9C is the terminator written as UTF-8.
      ended_ = afterC2 && b == kStringTerminator;
    } else {
      continuationBytesLeft_ = 0;
      // ST as ESC \ or as its 8-bit form, or BEL where it ends the string.
      if ((afterEscape && b == '\\') || b == kStringTerminator || (b == kBell && bellEnds_)) {
        ended_ = true;
      } else {
        afterEscape_ = b == kEscape;
        afterC2_ = b == 0xC2;
        continuationBytesLeft_ = continuationBytesAfter(b);
      }
    }
    if (length_ >= kLongestControlString) ended_ = true;
  }
  return taken;
}

}  // namespace peltaro
