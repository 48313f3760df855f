#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/pty_session.h"
#include "tests/harness/recorded_command.h"
#include "tests/harness/text_terminal.h"

namespace peltaro::harness {

/// A GNU screen session of its own (private socket directory), attached to
/// an 80x25 pseudo-terminal, running one shell command. Text is typed with
/// `screen -X stuff`, the window read back with `hardcopy`; the socket
/// directory and the copies are kept in the terminal's directory. The session
/// goes with the object.
class ScreenTerminal : public TextTerminal {
 public:
  /// Why GNU screen cannot be used here, or nothing when it can.
  static std::optional<std::string> unavailableReason();

  /// Starts the session (TERM "screen" unless the options say otherwise).
  explicit ScreenTerminal(RecordedCommandOptions options);
  ~ScreenTerminal() override;

  /// Puts these bytes into the window's input, as typed keys would arrive.
  void type(std::string_view bytes);
  /// The window's rows as `hardcopy` writes them: text only, one byte per
  /// column for anything but ASCII, trailing blanks removed.
  std::vector<std::string> rows() const override;

 private:
  std::string screenCommand(const std::vector<std::string>& arguments) const;
  /// What the session's server answers when it refuses this user's
  /// commands, as it may for an ordinary user (it then takes `-X` commands
  /// without a word and carries none out); nothing when it takes them.
  std::optional<std::string> commandRefusal();

  std::string session_;
  std::unique_ptr<PtySession> client_;
  bool refusesCommands_ = false;
};

}  // namespace peltaro::harness

/// Skips the current test, with the reason, when GNU screen cannot be used.
#define PELTARO_SKIP_WITHOUT_SCREEN()                                            \
  do {                                                                           \
    if (auto reason = ::peltaro::harness::ScreenTerminal::unavailableReason()) { \
      PELTARO_SKIP_FOR(*reason);                                                 \
    }                                                                            \
  } while (false)
