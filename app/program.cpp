#include "app/program.h"

#include <array>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include "app/dialogue.h"
#include "app/mode_choice.h"
#include "app/update_run.h"
#include "platform/failure.h"
#include "platform/termination.h"
#include "settings/settings_file.h"

namespace peltaro {

/// What a step of the program (the modes, or an ending) ran into.
struct Program::Happened {
  enum class Kind { Done, Failed, Break, InputEnded, Signal };
  Kind kind = Kind::Done;
  std::optional<Failure> failure;  ///< what failed, for Failed
  int signal = 0;                  ///< the signal, for Signal
};

/// The ways the program ends after what a step ran into; `None` when the
/// step ran to its end (a mode that reached its ending, or an ending that
/// finished) and nothing is left.
enum class Program::Ending { None, Normal, TrapScreen, UntrappedReport, Break, Signal };

// The one place that knows which exception stands for which way out of a
// step: a failure, a break key or the end of redirected input, a
// termination request. A step may also return the failure it ended on,
// which is then what happened, as if thrown.
template <typename Step>
Program::Happened Program::runStep(Step&& step) {
  using Kind = Happened::Kind;
  const auto only = [](Kind kind) { return Happened{kind, std::nullopt, 0}; };
  const auto failed = [](FailureKind kind, std::string operation) {
    return Happened{Kind::Failed, Failure(kind, std::move(operation)), 0};
  };
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<Step>>) {
      step();
    } else if (std::optional<Failure> failure = step()) {
      return Happened{Kind::Failed, std::move(failure), 0};
    }
  } catch (const Failure& failure) {
    return Happened{Kind::Failed, failure, 0};
  } catch (const ConsoleStop& stop) {
    switch (stop.reason) {
      case ConsoleStop::Reason::Break:
        return only(Kind::Break);
      case ConsoleStop::Reason::InputEnded:
        return only(Kind::InputEnded);
    }
  } catch (const TerminationRequest& request) {
    return Happened{Kind::Signal, std::nullopt, request.signal};
  } catch (const std::bad_alloc&) {
    return failed(FailureKind::OutOfMemory, "program");
  } catch (const std::exception& error) {
    return failed(FailureKind::Internal, error.what());
  } catch (...) {
    return failed(FailureKind::Internal, "program");
  }
  return only(Kind::Done);
}

ProgramOutcome Program::run(std::string_view commandTail) {
  // The ending a mode reached is part of its step: a failure while it is
  // drawn is trapped like one in the mode.
  const Happened happened = runStep([&] { return finish(runModes(commandTail)); });
  const Ending ending = endingAfter(happened);
  if (ending == Ending::None) return ProgramOutcome{signal_};
  const Happened ended = runStep([&] { end(ending, happened); });
  // What an ending runs into gets one ending more: a failure is not trapped
  // again but told by the untrapped report. When that report is what failed,
  // there is nothing left to tell it on, and the program ends as it stands.
  const Ending last = endingAfter(ended);
  if (last != Ending::None && last != ending) runStep([&] { end(last, ended); });
  return ProgramOutcome{signal_};
}

Program::Ending Program::endingAfter(const Happened& happened) const {
  using Kind = Happened::Kind;
  struct Rule {
    Kind happened;
    Ending whileTrapInForce;
    Ending otherwise;
  };
  // What happened, and how the program ends after it. A trap is in force
  // while one is armed and no ending has begun; only a failure cares.
  static constexpr std::array kRules = {
      Rule{Kind::Done, Ending::None, Ending::None},
      Rule{Kind::Failed, Ending::TrapScreen, Ending::UntrappedReport},
      Rule{Kind::Break, Ending::Break, Ending::Break},
      Rule{Kind::InputEnded, Ending::Normal, Ending::Normal},
      Rule{Kind::Signal, Ending::Signal, Ending::Signal},
  };
  const bool trapInForce = trap_ && !ending_;
  for (const Rule& rule : kRules) {
    if (rule.happened == happened.kind) return trapInForce ? rule.whileTrapInForce : rule.otherwise;
  }
  return Ending::None;
}

void Program::end(Ending ending, const Happened& happened) {
  switch (ending) {
    case Ending::None:
      return;
    case Ending::Normal:
      closeAndPresent();
      return;
    case Ending::TrapScreen:
      ending_ = true;
      if (happened.failure->kind() == FailureKind::PartlyWritten) {
        partlyWritten_ = happened.failure->file();
      }
      failureCause_ = happened.failure->cause();
      drawFailureScreen(*trap_);
      return;
    case Ending::UntrappedReport:
      reportUntrapped(*happened.failure);
      return;
    case Ending::Break:
      endOnBreak();
      return;
    case Ending::Signal:
      endOnSignal(happened.signal);
      return;
  }
}

ModeEnding Program::runModes(std::string_view commandTail) {
  // The dialogue asks to be chosen again only when the operator declines its
  // summary; the mode choice then runs again on the unchanged command line.
  for (;;) {
    ModeEnding ending =
        selectMode(commandTail) == ProgramMode::Configure ? runDialogue(*this) : runUpdate(*this);
    if (ending.kind != ModeEnding::Kind::ChooseAgain) return ending;
  }
}

std::optional<Failure> Program::finish(const ModeEnding& ending) {
  switch (ending.kind) {
    case ModeEnding::Kind::Finished:
      // The normal end: all files closed, the screen left as it is.
      closeAndPresent();
      break;
    case ModeEnding::Kind::NotFound:
      // Drawn while the user file's trap is in force, like a failure there.
      drawFailureScreen(FailureScreen::NotFoundScreen);
      break;
    case ModeEnding::Kind::Refused:
      ending_ = true;
      drawMessageScreen(ending.refusal, "", "");
      break;
    case ModeEnding::Kind::Failed:
      // What happened in the step, as if thrown (runStep).
      return ending.failure;
    case ModeEnding::Kind::ChooseAgain:
      // runModes runs the mode choice again instead of ending.
      break;
  }
  return std::nullopt;
}

void Program::closeAndPresent() {
  ending_ = true;
  closeAllFiles();
  console_.present();
}

void Program::drawFailureScreen(FailureScreen screen) {
  switch (screen) {
    case FailureScreen::UserFileScreen:
      drawMessageScreen("Whoops, I don't see ", settings_.usersFilePath,
                        " where you specified......");
      return;
    case FailureScreen::NotFoundScreen:
      drawMessageScreen("Uh, I can't find a user by the REALNAME of ", settings_.realName, "!!");
      return;
    case FailureScreen::SettingsFileScreen:
      drawMessageScreen("Config file (PELTARO.CFG) must be in current directory!", "", "");
      return;
  }
}

void Program::drawMessageScreen(std::string_view first, std::string_view value,
                                std::string_view last) {
  console_.setLayout(ScreenLayout::Lines);
  console_.setColour(12, 0);
  console_.clearScreen();
  console_.printLine("");
  console_.print(first);
  console_.print(value);
  console_.print(last);
  console_.newLine();
  // The fixed screen names the file its trap guards, whatever failed; the
  // line under it names what did.
  if (!failureCause_.empty()) console_.printLine(failureCause_);
  // Every other failure leaves the file it failed on as it was; this one
  // must say so.
  if (partlyWritten_ == kSettingsFileName) {
    console_.printLine("PELTARO.CFG was left partly written: save the settings again.");
  } else if (partlyWritten_) {
    console_.printLine(
        "The guest's record was left partly written: restore the file from a backup.");
  }
  closeAllFiles();
  console_.setColour(7, 0);
  console_.printLine("");
  console_.printLine("");
  closeAndPresent();
}

void Program::endOnBreak() {
  ending_ = true;
  console_.write("*Break*");
  closeFilesAndPrompt();
}

void Program::endOnSignal(int signal) {
  // Nothing is shown or saved; the entry gives the terminal back. A file that
  // fails to close has no screen left to be told on.
  signal_ = signal;
  ending_ = true;
  try {
    closeAllFiles();
  } catch (const Failure&) {
  }
}

void Program::reportUntrapped(const Failure& failure) {
  ending_ = true;
  std::string report(failureMessage(failure.kind()));
  if (!failure.operation().empty()) report += " in " + failure.operation();
  if (!failure.file().empty()) report += " (" + failure.file() + ")";
  if (console_.screen().cursorColumn() > 1) console_.newLine();
  console_.printLine(report);
  closeFilesAndPrompt();
}

void Program::closeFilesAndPrompt() {
  // What ends the program and the prompt show on any terminal, in place of
  // the notice that stood for the form.
  console_.setLayout(ScreenLayout::Lines);
  // A failure to close has nowhere left to go once these endings run.
  try {
    closeAllFiles();
  } catch (const Failure&) {
  }
  promptForKeyWhenInteractive();
  console_.present();
}

void Program::promptForKeyWhenInteractive() {
  if (!console_.inputIsConsole() || !console_.outputIsConsole()) return;
  console_.newLine();
  console_.print("Hit any key to return to system");
  try {
    console_.waitForAnyKey();
  } catch (const TerminationRequest& request) {
    // A signal only cuts the wait short: this ending still finishes, and
    // the process then dies of the signal.
    signal_ = request.signal;
  }
  console_.newLine();
}

void Program::closeAllFiles() {
  if (userFile_.isOpen()) userFile_.close();
}

}  // namespace peltaro
