#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/text_console.h"
#include "platform/failure.h"
#include "settings/guest_settings.h"
#include "userfile/user_file.h"

namespace peltaro {

/// The fixed screens that end the program after a failure or a fruitless scan.
enum class FailureScreen { UserFileScreen, NotFoundScreen, SettingsFileScreen };

/// Where a mode stopped when nothing failed or broke in: one of the program's
/// endings, or, for the dialogue whose summary the operator declined, the
/// mode choice again. A failure the mode meets at its own level may end it
/// too, returned rather than thrown (the settings file that is not there):
/// it ends the program as a thrown one would, on its trap's screen.
struct ModeEnding {
  enum class Kind { ChooseAgain, Finished, NotFound, Refused, Failed };
  Kind kind = Kind::Finished;
  std::string refusal;             ///< what is refused and why, for Refused
  std::optional<Failure> failure;  ///< what failed, for Failed

  static ModeEnding chooseAgain() { return {Kind::ChooseAgain, {}, {}}; }
  static ModeEnding finished() { return {Kind::Finished, {}, {}}; }
  static ModeEnding notFound() { return {Kind::NotFound, {}, {}}; }
  static ModeEnding refused(std::string message) { return {Kind::Refused, std::move(message), {}}; }
  static ModeEnding failed(Failure failure) { return {Kind::Failed, {}, std::move(failure)}; }
};

/// How the run ended, for the process: the signal to die of, if any.
struct ProgramOutcome {
  int signal = 0;
};

/// The program's frame: mode choice, the failure trap and every ending. A
/// mode returns the ending it reached; failures, break keys, the end of
/// redirected input and signals are thrown. `run` is the one place that
/// decides how the program ends after either.
class Program {
 public:
  explicit Program(TextConsole& console) : console_(console) {}

  /// Runs the modes until the program ends. Never throws.
  ProgramOutcome run(std::string_view commandTail);

  void armTrap(FailureScreen trap) { trap_ = trap; }

  TextConsole& console() { return console_; }
  /// The settings as far as they are known; the failure screens show them.
  GuestSettings& settings() { return settings_; }
  /// The user file, open only during the update run.
  UserFile& userFile() { return userFile_; }

 private:
  struct Happened;
  enum class Ending;

  template <typename Step>
  static Happened runStep(Step&& step);
  ModeEnding runModes(std::string_view commandTail);
  std::optional<Failure> finish(const ModeEnding& ending);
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
