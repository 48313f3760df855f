#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/text_console.h"
#include "platform/failure.h"
#include "settings/guest_settings.h"
#include "userfile/user_file.h"

namespace peltaro {

/// The fixed screens that end the program after a failure or a fruitless scan.
enum class FailureScreen { UserFileScreen, NotFoundScreen, SettingsFileScreen };

/// Thrown by the endings once their work is done, to unwind to the entry.
struct ProgramEnd {};

/// How the run ended, for the process: the signal to die of, if any.
struct ProgramOutcome {
  int signal = 0;
};

/// What a step of the program (the modes, or an ending) ran into: its end,
/// a failure, a break key, the end of redirected input or a signal.
struct StepEnd {
  enum class Kind { Done, Failed, Break, InputEnded, Signal };
  Kind kind = Kind::Done;
  std::optional<Failure> failure;  ///< what failed, for Failed
  int signal = 0;                  ///< the signal, for Signal
};

/// The ways the program ends; `None` when a step ran to its end and nothing
/// is left to end.
enum class Ending { None, Normal, TrapScreen, UntrappedReport, Break, Signal };

/// The program's frame: mode choice, the failure trap and every ending.
class Program {
 public:
  explicit Program(TextConsole& console) : console_(console) {}

  /// Runs the modes until the program ends. Never throws.
  ProgramOutcome run(std::string_view commandTail);

  void armTrap(FailureScreen trap) { trap_ = trap; }
  /// Shows one of the fixed screens, closes all files and ends normally.
  [[noreturn]] void showFailureScreen(FailureScreen screen);
  /// Refuses to go on, with `message` shown like a failure screen.
  [[noreturn]] void showRefusal(std::string_view message);
  /// The normal end: all files closed, the screen left as it is.
  [[noreturn]] void endProgram();

  TextConsole& console() { return console_; }
  /// The settings as far as they are known; the failure screens show them.
  GuestSettings& settings() { return settings_; }
  /// The user file, open only during the update run.
  UserFile& userFile() { return userFile_; }

 private:
  void runModes(std::string_view commandTail);
  Ending endingFor(const StepEnd& happened) const;
  [[noreturn]] void end(Ending ending, const StepEnd& happened);
  [[noreturn]] void endOnBreak();
  [[noreturn]] void endOnSignal(int signal);
  [[noreturn]] void reportUntrapped(const Failure& failure);
  [[noreturn]] void closeFilesAndPrompt();
  void promptForKeyWhenInteractive();
  [[noreturn]] void showMessageScreen(std::string_view first, std::string_view value,
                                      std::string_view last);
  void closeAllFiles();

  TextConsole& console_;
  GuestSettings settings_;
  UserFile userFile_;
  std::optional<FailureScreen> trap_;
  bool ending_ = false;
  // The file that the failure left half old, half new, if any.
  std::optional<std::string> partlyWritten_;
  int signal_ = 0;
};

}  // namespace peltaro
