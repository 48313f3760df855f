#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "terminal/key_decoder.h"

namespace peltaro {

/// What the bytes at the head of a buffer are as one key: the one answer
/// every step of the reading gives.
struct KeySequence {
  enum class Kind {
    Incomplete,     ///< not known yet: more bytes may follow.
    Event,          ///< `length` bytes that mean `event`.
    Dropped,        ///< `length` bytes of a sequence that is dropped whole.
    Runaway,        ///< `length` bytes of a sequence that reached kLongestKeySequence
                    ///< without its final byte; its rest (restOfRunaway) is dropped too.
    RunawayString,  ///< `length` bytes of a control string that reached
                    ///< kLongestKeySequence without its terminator; its rest
                    ///< (ControlStringScan) is dropped too.
  };
  Kind kind = Kind::Incomplete;
  std::size_t length = 0;
  KeyEvent event{};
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
KeySequence readKeySequence(std::string_view bytes, const KeyFlavour& flavour,
                            bool expectingReport);

/// The first key of `bytes` whose sequence stopped coming in time: a lone
/// Esc is the Esc key, a cut-off sequence one refused key.
KeySequence resolveStalledSequence(std::string_view bytes);

}  // namespace peltaro
