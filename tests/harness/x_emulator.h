#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/background_process.h"
#include "tests/harness/recorded_command.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/x_display.h"

namespace peltaro::harness {

/// The X terminal emulators driven besides xterm, each with its own key code.
enum class Emulator { RxvtUnicode, Pterm, St, Mlterm, Kitty, Alacritty, Xfce4Terminal, Konsole };

/// The emulator's name as its Debian package and its tests call it.
std::string_view emulatorName(Emulator emulator);

/// A terminal emulator of 80x25 on a virtual X server (Xvfb) of its own,
/// running one shell command, with a session bus of its own where it needs
/// one. Keys are real X key events (xdotool), so the
/// command gets the emulator's own sequences for them. The command runs
/// under script(1), which passes the keys and the output through unchanged
/// and keeps a copy of the output, the only thing read back: these
/// emulators cannot print their window. The server, the emulator and the
/// command go with the object.
class XEmulator {
 public:
  /// Why the emulator cannot be used here (a program missing), or nothing.
  static std::optional<std::string> unavailableReason(Emulator emulator);

  /// Starts the server and the emulator; throws std::runtime_error, with the
  /// logs, when either does not come up.
  XEmulator(Emulator emulator, RecordedCommandOptions options);
  ~XEmulator();
  XEmulator(const XEmulator&) = delete;
  XEmulator& operator=(const XEmulator&) = delete;

  /// Presses keys by their X names, one after the other: "Home", "ctrl+Left", "KP_5".
  void press(const std::vector<std::string>& keys);
  /// Types the text as key presses.
  void type(std::string_view text);

  /// Every byte the command has written to the terminal so far.
  std::string output() const;
  /// Polls the output until it holds `text`; the failure shows the output.
  ::testing::AssertionResult waitForOutput(std::string_view text,
                                           std::chrono::milliseconds timeout) const;
  /// Waits for the command to end; the failure shows the output.
  ::testing::AssertionResult waitForExit(std::chrono::milliseconds timeout) const;

  const RecordedCommand& command() const { return command_; }
  /// What marks every process of this run (see marked_processes.h).
  std::string run() const { return files_.path().string(); }
  /// The X display the emulator shows on, ":123".
  const std::string& displayName() const { return display_.name(); }

 private:
  static RecordedCommandOptions underScript(RecordedCommandOptions options, const TempDir& files);
  void stopScript();
  void stopAll();
  std::string surroundings() const;
  // Starts the session bus of an emulator that needs one; why it could not.
  std::optional<std::string> startSessionBus();
  // Starts the emulator; why it cannot be used, when its window did not show
  // or get the keyboard.
  std::optional<std::string> startEmulator();

  Emulator emulator_;
  TempDir files_;
  RecordedCommand command_;
  // Declared after its server, the emulator goes first.
  XDisplay display_;
  BackgroundProcess bus_;
  BackgroundProcess terminal_;
};

}  // namespace peltaro::harness

/// Skips the current test, with the reason, when `emulator` cannot be used here.
#define PELTARO_SKIP_WITHOUT_EMULATOR(emulator)                                     \
  do {                                                                              \
    if (auto reason = ::peltaro::harness::XEmulator::unavailableReason(emulator)) { \
      PELTARO_SKIP_FOR(*reason);                                                    \
    }                                                                               \
  } while (false)
