#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/key_decoder.h"

namespace peltaro {

/// What the bytes at the head of a buffer are as one key: not known yet
/// (`complete` false: more bytes may follow), or `length` bytes that mean
/// `event`, or nothing at all for a sequence that is dropped whole. A
/// `runaway` sequence reached kLongestKeySequence without its final byte:
/// its rest (restOfRunaway) is dropped too.
struct KeySequence {
  bool complete = false;
  std::size_t length = 0;
  std::optional<KeyEvent> event;
  bool runaway = false;
};

/// How much of the head of `bytes` still belongs to a runaway sequence:
/// its parameter and intermediate bytes and the final byte that ends it.
/// `ended` tells whether the sequence ended within `bytes`.
struct RunawayRest {
  std::size_t length = 0;
  bool ended = false;
};
RunawayRest restOfRunaway(std::string_view bytes);

/// Reads the first key of `bytes` (not empty) by the sequences of xterm,
/// tmux/screen, the Linux console and rxvt. With `expectingReport`, a
/// cursor-position reply is taken as such rather than as a key.
KeySequence readKeySequence(std::string_view bytes, TerminalFlavour flavour, bool expectingReport);

/// The first key of `bytes` whose sequence stopped coming in time: a lone
/// Esc is the Esc key, a cut-off sequence one refused key.
KeySequence resolveStalledSequence(std::string_view bytes);

}  // namespace peltaro
