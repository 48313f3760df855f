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
#include "terminal/control_string.h"

namespace peltaro {

/// Which terminal's reading applies to the few sequences terminals disagree on.
enum class TerminalFlavour {
  Generic,       ///< xterm, tmux/screen, rxvt and their kin.
  LinuxConsole,  ///< TERM=linux: `CSI P` is Pause, `CSI 23~`/`24~` are Shift+F1/F2.
  St,            ///< st with its keypad in numeric mode: `CSI P` is Del, `CSI 4h` Ins,
                 ///< `CSI J` Ctrl-End.
};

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

/// Turns the bytes a terminal sends into PC key presses; pure, no I/O.
///
/// How bytes read:
/// - 32-126 and the control bytes are Character keys as they stand, except
///   127 and 8 (Backspace) -> 8 and NUL (Ctrl+Space, Ctrl+2) -> Extended 3.
/// - Bytes from 0x80 are UTF-8. A character code page 437 has maps to its
///   byte; one it lacks, and one whose byte would be a control code (the
///   glyphs of 0x01-0x1F, so that typing a note sign is not Enter), is
///   Key::other(). A malformed sequence is one Key::other() per maximal
///   valid prefix, or per stray byte.
/// - Cursor, editing and function keys as xterm, tmux/screen, rxvt and the
///   Linux console send them, with xterm's modifier parameter and rxvt's
///   `$` (Shift), `^` (Ctrl) and `@` (Ctrl+Shift) suffixes. A combination
///   with a PC scan code (Ctrl+Left, Shift+F5, ...) becomes that code; any
///   other (Ctrl+Up, Shift+Left, ...) is Key::other(). `CSI 25~`-`34~` are
///   Shift+F3-F10 everywhere, as rxvt and the Linux console send them.
/// - ESC + letter is Alt+letter (the letter key's scan code), ESC + 1-9, 0,
///   -, = is Alt+1 .. Alt+= (120-131), ESC + a CSI or SS3 key is that key with
///   Alt (rxvt's Meta prefix). ESC + ESC not starting such a key is an Esc
///   key by itself (two Esc presses read at once). ESC + any other byte or
///   character is Key::other() for the pair, so nothing of it is typed.
/// - A sequence this decoder does not know (mouse, bracketed-paste markers,
///   other kitty keys, other replies) is dropped whole, parsed by the control
///   sequence grammar; so is one longer than kLongestKeySequence.
/// - A control string the terminal sends (a late reply to a query such as
///   `ESC ] 11;rgb:0000/0000/0000 ESC \`, `ESC P 1+r ... ESC \`, an APC) is
///   dropped whole, whatever arrives in it, up to its terminator: ST
///   (`ESC \`, 0x9C) or, for OSC, BEL. It also ends at kLongestControlString
///   bytes and when its bytes stall (see Timing); then what follows is keys.
///   `ESC P` and `ESC X` alone, stalled, are Alt+P and Alt+X.
/// - Ctrl-Break: terminals have no code for it. The Pause key stands for it
///   where the terminal reports one: `CSI P` on the Linux console (which
///   every other terminal sends for F1) and kitty's `CSI 57362 u` anywhere.
///   Both become Key::breakKey(). Ctrl-C is byte 3 and stays a Character key.
///
/// Timing: bytes fed together belong together. Bytes that end in an
/// unfinished sequence wait up to kEscapeTimeout after they arrived; then a
/// lone ESC is the Esc key, `ESC [` is Alt+[ and `ESC O` Alt+O (what those
/// keys send), and a longer torn sequence or torn UTF-8 character is one
/// Key::other(): not Esc, whose meaning (erase the line) a torn Ctrl+Up
/// must not have.
class KeyDecoder {
 public:
  /// A decoder reading sequences as `flavour`'s terminal sends them.
  explicit KeyDecoder(TerminalFlavour flavour = TerminalFlavour::Generic);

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

  /// How many bytes wait to become events; after next() has given nothing,
  /// fewer than kLongestKeySequence.
  std::size_t pendingBytes() const { return pending_.size(); }

 private:
  void flushStalled();
  // Takes `sequence` off the front of the pending bytes; its event, if any.
  std::optional<KeyEvent> take(const KeySequence& sequence);
  void skipRestOfRunaway();
  void skipRestOfControlString();

  TerminalFlavour flavour_;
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
