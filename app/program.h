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

/// How the run ended, for the process: the signal to die of, if any.
struct ProgramOutcome {
  int signal = 0;
};

/// The program's frame: mode choice, the failure trap and every ending. The
/// endings the modes call never return: they unwind to `run`, which is the
/// one place that decides how the program ends after what happened.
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
  struct Happened;
  enum class Ending;
  struct Unwind {};

  template <typename Step>
  static Happened runStep(Step&& step);
  void runModes(std::string_view commandTail);
  Ending endingAfter(const Happened& happened) const;
  void end(Ending ending, const Happened& happened);
  void closeAndPresent();
  void drawFailureScreen(FailureScreen screen);
  void drawMessageScreen(std::string_view first, std::string_view value, std::string_view last);
  void endOnBreak();
  void endOnSignal(int signal);
  void reportUntrapped(const Failure& failure);
  void closeFilesAndPrompt();
  void promptForKeyWhenInteractive();
  void closeAllFiles();

  TextConsole& console_;
  GuestSettings settings_;
  UserFile userFile_;
  std::optional<FailureScreen> trap_;
  bool ending_ = false;
  // The file that the failure left half old, half new, if any.
  std::optional<std::string> partlyWritten_;
  // What really failed, shown under the trap's screen; empty if unknown.
  std::string failureCause_;
  int signal_ = 0;
};

}  // namespace peltaro
