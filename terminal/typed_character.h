#pragma once

#include <string_view>

#include "terminal/key_sequences.h"

namespace peltaro {

/// The typed character at the head of `bytes`, whose first byte is 0x80 or
/// above: UTF-8 mapped to its code page 437 byte. A character code page 437
/// lacks, or whose byte would be a control code (the glyphs of 0x01-0x1F),
/// is one Key::other(); a malformed one is a Key::other() for its valid
/// start, or for a stray byte.
KeySequence readTypedCharacter(std::string_view bytes);

}  // namespace peltaro
