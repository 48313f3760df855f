#include "app/program.h"

#include <new>
#include <utility>

#include "app/dialogue.h"
#include "app/mode_choice.h"
#include "app/update_run.h"
#include "platform/failure.h"
#include "platform/termination.h"
#include "settings/settings_file.h"

namespace peltaro {

namespace {

StepEnd stopped(StepEnd::Kind kind, int signal = 0) { return StepEnd{kind, std::nullopt, signal}; }

StepEnd failed(FailureKind kind, std::string operation) {
  return StepEnd{StepEnd::Kind::Failed, Failure(kind, std::move(operation))};
}

// Runs one step and tells what it ran into: the one place that knows which
// exception stands for which way out of a step.
template <typename Step>
StepEnd runStep(Step&& step) {
  using Kind = StepEnd::Kind;
  try {
    step();
  } catch (const ProgramEnd&) {
    // An ending ran to its end.
  } catch (const Failure& failure) {
    return StepEnd{Kind::Failed, failure};
  } catch (const ConsoleStop& stop) {
    switch (stop.reason) {
      case ConsoleStop::Reason::Break:
        return stopped(Kind::Break);
      case ConsoleStop::Reason::InputEnded:
        return stopped(Kind::InputEnded);
    }
  } catch (const TerminationRequest& request) {
    return stopped(Kind::Signal, request.signal);
  } catch (const std::bad_alloc&) {
    return failed(FailureKind::OutOfMemory, "program");
  } catch (const std::exception& error) {
    return failed(FailureKind::Internal, error.what());
  } catch (...) {
    return failed(FailureKind::Internal, "program");
  }
  return stopped(Kind::Done);
}

}  // namespace

ProgramOutcome Program::run(std::string_view commandTail) {
  const StepEnd happened = runStep([&] { runModes(commandTail); });
  const Ending ending = endingFor(happened);
  if (ending == Ending::None) return ProgramOutcome{signal_};
  const StepEnd ended = runStep([&] { end(ending, happened); });
  // What an ending runs into gets one ending more: a failure is not trapped
  // again but told by the untrapped report. When that report is what failed,
  // there is nothing left to tell it on, and the program ends as it stands.
  const Ending last = endingFor(ended);
  if (last != Ending::None && last != ending) runStep([&] { end(last, ended); });
  return ProgramOutcome{signal_};
}

Ending Program::endingFor(const StepEnd& happened) const {
  switch (happened.kind) {
    case StepEnd::Kind::Done:
      return Ending::None;
    case StepEnd::Kind::Failed:
      // Once an ending has begun no trap is in force.
      return trap_ && !ending_ ? Ending::TrapScreen : Ending::UntrappedReport;
    case StepEnd::Kind::Break:
      return Ending::Break;
    case StepEnd::Kind::InputEnded:
      return Ending::Normal;
    case StepEnd::Kind::Signal:
      return Ending::Signal;
  }
  return Ending::None;
}

void Program::end(Ending ending, const StepEnd& happened) {
  switch (ending) {
    case Ending::None:
      break;
    case Ending::Normal:
      endProgram();
    case Ending::TrapScreen:
      ending_ = true;
      if (happened.failure->kind() == FailureKind::PartlyWritten) {
        partlyWritten_ = happened.failure->file();
      }
      showFailureScreen(*trap_);
    case Ending::UntrappedReport:
      reportUntrapped(*happened.failure);
    case Ending::Break:
      endOnBreak();
    case Ending::Signal:
      endOnSignal(happened.signal);
  }
  throw ProgramEnd{};
}

void Program::runModes(std::string_view commandTail) {
  // The dialogue comes back only when the operator declines its summary;
  // the mode choice then runs again on the unchanged command line.
  for (;;) {
    if (selectMode(commandTail) == ProgramMode::Configure) {
      runDialogue(*this);
    } else {
      runUpdate(*this);
    }
  }
}

void Program::showFailureScreen(FailureScreen screen) {
  switch (screen) {
    case FailureScreen::UserFileScreen:
      showMessageScreen("Whoops, I don't see ", settings_.usersFilePath,
                        " where you specified......");
    case FailureScreen::NotFoundScreen:
      showMessageScreen("Uh, I can't find a user by the REALNAME of ", settings_.realName, "!!");
    case FailureScreen::SettingsFileScreen:
      showMessageScreen("Config file (PELTARO.CFG) must be in current directory!", "", "");
  }
  endProgram();
}

void Program::showRefusal(std::string_view message) {
  ending_ = true;
  showMessageScreen(message, "", "");
}

void Program::showMessageScreen(std::string_view first, std::string_view value,
                                std::string_view last) {
  console_.setColour(12, 0);
  console_.clearScreen();
  console_.printLine("");
  console_.print(first);
  console_.print(value);
  console_.print(last);
  console_.newLine();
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
  endProgram();
}

void Program::endProgram() {
  ending_ = true;
  closeAllFiles();
  console_.present();
  throw ProgramEnd{};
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
  throw ProgramEnd{};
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
  // A failure to close has nowhere left to go once these endings run.
  try {
    closeAllFiles();
  } catch (const Failure&) {
  }
  promptForKeyWhenInteractive();
  console_.present();
  throw ProgramEnd{};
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
