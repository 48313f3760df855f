#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/background_process.h"
#include "tests/harness/recorded_command.h"
#include "tests/harness/text_terminal.h"
#include "tests/harness/x_display.h"

namespace peltaro::harness {

/// An xterm of 80x25 on a virtual X server (Xvfb) of its own, running one
/// shell command. Keys are real X key events (xdotool), so the program gets
/// xterm's own sequences for them; the window's text is read back through
/// xterm's print action. The printed screens and the logs are kept in the
/// terminal's directory. The server and the terminal go with the object.
class XtermTerminal : public TextTerminal {
 public:
  /// Why xterm cannot be used here (a program missing), or nothing when it can.
  static std::optional<std::string> unavailableReason();

  /// Starts the X server and the terminal; throws std::runtime_error when
  /// either does not come up.
  explicit XtermTerminal(RecordedCommandOptions options);
  ~XtermTerminal() override;

  /// Presses keys by their X names, one after the other: "Home", "ctrl+Left", "F5", "Return".
  void press(const std::vector<std::string>& keys);
  /// Types the text as key presses.
  void type(std::string_view text);
  /// The window's rows as text, trailing blanks removed.
  std::vector<std::string> rows() const override;
  /// The colour xterm shows at the middle of the cell at (row, column),
  /// both from 1, as 0xRRGGBB: what a user sees there.
  std::optional<std::uint32_t> colourSeenAt(int row, int column) const;

 private:
  /// Starts xterm on the server; false when it ended before its window showed.
  bool startTerminal();

  // Declared after its server, the terminal goes first when a start fails.
  XDisplay display_;
  std::string window_;
  BackgroundProcess xterm_;
};

}  // namespace peltaro::harness

/// Skips the current test, with the reason, when xterm under Xvfb cannot be used.
#define PELTARO_SKIP_WITHOUT_XTERM()                                            \
  do {                                                                          \
    if (auto reason = ::peltaro::harness::XtermTerminal::unavailableReason()) { \
      PELTARO_SKIP_FOR(*reason);                                                \
    }                                                                           \
  } while (false)
