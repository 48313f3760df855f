#include "app/program.h"

#include <functional>
#include <new>

#include "app/dialogue.h"
#include "app/mode_choice.h"
#include "app/update_run.h"
#include "platform/termination.h"

namespace peltaro {

ProgramOutcome Program::run(std::string_view commandTail) {
  // Every way out of a step is an exception: the endings throw ProgramEnd,
  // anything else is handed to the ending that belongs to it, which may in
  // turn meet a failure of its own (closing a file) and be handled once more.
  std::function<void()> step = [&] { runModes(commandTail); };
  for (int handled = 0; handled < 4; ++handled) {
    try {
      step();
      break;
    } catch (const ProgramEnd&) {
      break;
    } catch (const Failure& failure) {
      step = [this, failure] { handleFailure(failure); };
    } catch (const ConsoleStop& stop) {
      step = [this, stop] { handleStop(stop); };
    } catch (const TerminationRequest& request) {
      step = [this, request] { handleStop({ConsoleStop::Reason::Signal, request.signal}); };
    } catch (const std::bad_alloc&) {
      step = [this] { handleFailure(Failure(FailureKind::OutOfMemory, "program")); };
    } catch (const std::exception& error) {
      const std::string what = error.what();
      step = [this, what] { handleFailure(Failure(FailureKind::Internal, what)); };
    } catch (...) {
      step = [this] { handleFailure(Failure(FailureKind::Internal, "program")); };
    }
  }
  return ProgramOutcome{signal_};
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

void Program::handleFailure(const Failure& failure) {
  if (trap_ && !ending_) {
    ending_ = true;
    showFailureScreen(*trap_);
  }
  reportUntrapped(failure);
}

void Program::handleStop(const ConsoleStop& stop) {
  switch (stop.reason) {
    case ConsoleStop::Reason::Break:
      endOnBreak();
    case ConsoleStop::Reason::InputEnded:
      endProgram();
    case ConsoleStop::Reason::Signal:
      signal_ = stop.signal;
      ending_ = true;
      try {
        closeAllFiles();
      } catch (const Failure&) {
      }
      throw ProgramEnd{};
  }
  throw ProgramEnd{};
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
  } catch (const ConsoleStop& stop) {
    if (stop.reason == ConsoleStop::Reason::Signal) signal_ = stop.signal;
  }
  console_.newLine();
}

void Program::closeAllFiles() {
  if (userFile_.isOpen()) userFile_.close();
}

}  // namespace peltaro
