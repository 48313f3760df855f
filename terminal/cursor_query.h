#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <utility>

#include "console/key.h"
#include "terminal/key_decoder.h"

namespace peltaro {

/// The answers to the cursor position query (`CSI 6n` and then `CSI c`, whose
/// device attributes every terminal that answers at all sends, so that they
/// mark the end), taken from the key decoder among the keys typed meanwhile.
/// The last position report before the device attributes is the answer; an
/// earlier one was a key (Shift+F3 sends `CSI 1;2R`) and goes with the keys.
class CursorQueryAnswers {
 public:
  /// Takes them from `decoder`, which from now on reads position reports as such.
  explicit CursorQueryAnswers(KeyDecoder& decoder);

  /// Takes every event the decoder has at `now`, until the device attributes.
  void takeFrom(std::chrono::steady_clock::time_point now);
  /// Whether the device attributes came: no more answers follow.
  bool ended() const { return ended_; }
  /// Stops taking: the position reported, (row, column) from 1, if one was.
  /// Unless an answer came, the decoder goes on reading a late report as the
  /// answer (which the caller drops) rather than as a key.
  std::optional<std::pair<int, int>> finish();
  /// The keys typed before the answers, in order.
  std::deque<Key>& keys() { return keys_; }

 private:
  void take(const KeyEvent& event);

  KeyDecoder& decoder_;
  std::optional<CursorReport> report_;
  std::size_t keysBeforeReport_ = 0;
  bool ended_ = false;
  std::deque<Key> keys_;
};

}  // namespace peltaro
