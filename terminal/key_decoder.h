#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "console/key.h"
#include "terminal/character_set.h"
#include "terminal/control_string.h"
#include "terminal/key_sequence_table.h"

namespace peltaro {

/// How a family of terminals reads the few sequences terminals disagree on
/// (key_sequence_table.h: kGenericKeys, kLinuxConsoleKeys, ...).
using KeyFlavour = key_table::Flavour;

struct KeySequence;

/// The terminal's answer to the cursor-position query; row and column from 1.
struct CursorReport {
  int row = 0;
  int column = 0;
  friend bool operator==(const CursorReport&, const CursorReport&) = default;
};

/// The terminal's answer to the device-attributes query (`CSI ? ... c`). Every
/// terminal answers it, so it marks the end of a query sent ahead of it.
struct DeviceAttributes {
  friend bool operator==(const DeviceAttributes&, const DeviceAttributes&) = default;
};

/// One thing the terminal said: a key press or an answer to a query.
using KeyEvent = std::variant<Key, CursorReport, DeviceAttributes>;

/// How long a lone ESC, or the start of a sequence, waits for the bytes that
/// would complete it before it stands for itself.
inline constexpr std::chrono::milliseconds kEscapeTimeout{40};

/// The longest sequence a key or reply is sent as, from its ESC to its final
/// byte. A sequence that runs on past it is no key's: the decoder drops it,
/// and the rest of it up to its final byte, so that bytes without end
/// neither pile up nor get scanned again.
inline constexpr std::size_t kLongestKeySequence = 64;

/// Turns the bytes a terminal sends into PC key presses and the replies to
/// its queries; pure, no I/O. Every byte ends up in one event or in a
/// sequence dropped whole (one it does not know, a control string): nothing
/// of a sequence is typed. Bytes fed together belong together; an unfinished
/// sequence is due kEscapeTimeout after it arrived, a lone ESC as Esc, a torn
/// one as one Key::other(). How each form reads: key_sequences.cpp.
class KeyDecoder {
 public:
  /// A decoder reading sequences as `flavour`'s terminals send them, and
  /// typed characters in `characters`.
  explicit KeyDecoder(const KeyFlavour& flavour = key_table::kGenericKeys,
                      CharacterSet characters = CharacterSet::Utf8);

  /// Adds bytes read from the terminal at `now`.
  void feed(std::string_view bytes, std::chrono::steady_clock::time_point now);

  /// The next complete event, or nothing while none is complete at `now`.
  std::optional<KeyEvent> next(std::chrono::steady_clock::time_point now);

  /// How long the caller may wait for more bytes before next() has something
  /// at `now` (zero: at once), or nothing when no byte is pending.
  std::optional<std::chrono::milliseconds> timeUntilDue(
      std::chrono::steady_clock::time_point now) const;

  /// While `pending`, `CSI row;column R` is a CursorReport; otherwise
  /// `CSI 1;m R` is a modified F3 and other forms are dropped.
  void expectCursorReport(bool pending);

  /// What the bytes of `report` are as a key when no report is awaited
  /// (`CSI 1;2R` is Shift+F3), if they are one.
  std::optional<Key> asKey(const CursorReport& report) const;

  /// How many bytes wait to become events; after next() has given nothing,
  /// fewer than kLongestKeySequence.
  std::size_t pendingBytes() const { return pending_.size(); }

 private:
  void flushStalled();
  // Takes `sequence` off the front of the pending bytes; its event, if any.
  std::optional<KeyEvent> take(const KeySequence& sequence);
  void skipRestOfRunaway();
  void skipRestOfControlString();

  const KeyFlavour* flavour_;
  CharacterSet characters_;
  bool expectingReport_ = false;
  // A sequence ran past kLongestKeySequence: its remaining parameter and
  // intermediate bytes, and its final byte, are dropped as they come.
  bool skippingRunaway_ = false;
  // A control string ran past kLongestKeySequence: its bytes are dropped as
  // they come, until it ends.
  std::optional<ControlStringScan> skippedString_;
  std::string pending_;
  std::chrono::steady_clock::time_point lastArrival_{};
  std::deque<KeyEvent> ready_;
};

}  // namespace peltaro
