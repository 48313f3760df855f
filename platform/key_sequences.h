#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/key_decoder.h"

namespace peltaro {

/// What the bytes at the head of a buffer are as one key: not known yet
/// (`complete` false: more bytes may follow), or `length` bytes that mean
/// `event`, or nothing at all for a sequence that is dropped whole.
struct KeySequence {
  bool complete = false;
  std::size_t length = 0;
  std::optional<KeyEvent> event;
};

/// Reads the first key of `bytes` (not empty) by the sequences of xterm,
/// tmux/screen, the Linux console and rxvt. With `expectingReport`, a
/// cursor-position reply is taken as such rather than as a key.
KeySequence readKeySequence(std::string_view bytes, TerminalFlavour flavour, bool expectingReport);

/// The first key of `bytes` whose sequence stopped coming in time: a lone
/// Esc is the Esc key, a cut-off sequence one refused key.
KeySequence resolveStalledSequence(std::string_view bytes);

}  // namespace peltaro
