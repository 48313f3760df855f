#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "console/key.h"
#include "console/screen.h"
#include "platform/termination.h"

namespace peltaro {

/// Whether a read of a key waits for one or only takes one already typed.
enum class KeyRead { Wait, Poll };

/// Everything the console needs from outside: where the screen is shown,
/// where redirected output goes, and where keys and redirected input come
/// from. The program wires a real terminal here; tests wire memory.
class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;

  /// Whether standard output / standard input are the console (tested once).
  virtual bool outputIsConsole() const = 0;
  virtual bool inputIsConsole() const = 0;
  /// False when the display cannot show a colour text screen.
  virtual bool showsColourText() const { return true; }
  /// Whether standard output, not the console, is still a terminal: one that
  /// shows plain lines only, as it cannot address the cursor.
  virtual bool outputIsPlainLines() const { return false; }
  /// Whether standard input, not the console, is a terminal that echoes each
  /// line typed through its own line editing.
  virtual bool inputEchoedByTerminal() const { return false; }
  /// Where the display's cursor stood at start (row, column), if known.
  virtual std::optional<std::pair<int, int>> startPosition() { return std::nullopt; }

  /// Shows the screen's cells and cursor to the operator.
  virtual void present(const Screen& screen) = 0;
  virtual void bell() = 0;

  /// Redirected standard output.
  virtual void writeOutput(std::string_view bytes) = 0;
  /// Redirected standard input: the next byte, or nullopt at its end.
  virtual std::optional<std::uint8_t> readInputByte() = 0;

  /// The next key from the keyboard: waits for one with KeyRead::Wait; with
  /// KeyRead::Poll returns nullopt at once when none is waiting. Throws
  /// TerminationRequest when a signal ends the wait.
  virtual std::optional<Key> readKey(KeyRead read) = 0;
  /// Waits until a key may be waiting, at most a short moment; lets a
  /// caller that polls in a loop sleep between polls.
  virtual void idle() = 0;
  /// Waits a short moment, then throws away every key typed meanwhile.
  virtual void pauseAndDiscardKeys() = 0;
};

/// Thrown when the operator's input ends the program from a console wait;
/// the program's frame turns it into the matching ending. A signal that ends
/// a wait is a TerminationRequest, as it is anywhere else.
struct ConsoleStop {
  enum class Reason {
    Break,       ///< Ctrl-C or Ctrl-Break while a line is typed.
    InputEnded,  ///< a key poll found redirected input at its end.
  };
  Reason reason;
};

}  // namespace peltaro
