#include "app/entry.h"

#include <unistd.h>

#include <csignal>
#include <new>
#include <string>

#include "app/mode_choice.h"
#include "app/program.h"
#include "platform/standard_descriptors.h"
#include "platform/system_call.h"
#include "platform/termination.h"
#include "terminal/terminal_device.h"

namespace peltaro {

namespace {

// Says on standard error why the program could not run: there is no screen
// to say it on, or not any more.
void reportOnStandardError(const std::string& why) {
  writeAll(STDERR_FILENO, "peltaro: cannot start: " + why + "\n");
}

std::string describe(const Failure& failure) {
  std::string text = failure.operation().empty() ? failure.what() : failure.operation();
  if (!failure.file().empty()) text += " (" + failure.file() + ")";
  return text;
}

}  // namespace

int runEntry(int argc, char** argv) {
  // --help and --version touch nothing: no terminal, no file, only the text.
  const std::string tail = commandTail(argc, argv);
  if (const auto request = informationRequest(tail); request != InformationRequest::None) {
    (void)std::signal(SIGPIPE, SIG_IGN);
    (void)writeAll(STDOUT_FILENO, informationText(request));
    return 0;
  }
  // A write past the file size limit then fails with EFBIG, which the file
  // layers handle, instead of killing the program in the middle of it.
  (void)std::signal(SIGXFSZ, SIG_IGN);
  int signal = 0;
  try {
    guardStandardDescriptors();
    // A reader that goes away must not kill the program mid-write.
    (void)std::signal(SIGPIPE, SIG_IGN);
    // Only the dialogue reads keys and can use the cursor's place at start
    // (the update run clears the screen before anything else).
    const bool dialogue = selectMode(tail) == ProgramMode::Configure;
    TerminalDevice device(dialogue ? TerminalDevice::Interaction::Keys
                                   : TerminalDevice::Interaction::ShowOnly);
    TextConsole console(device);
    Program program(console);
    signal = program.run(tail).signal;
    // Keys typed ahead for the form (the rest of an answer, a password among
    // them) must not run as a command in the shell; those typed during an
    // update run are the shell's.
    device.finish(console.screen(),
                  dialogue && console.inputIsConsole() ? TypeAhead::Discard : TypeAhead::Keep);
  } catch (const Failure& failure) {
    // Only the set-up can fail here (the program's run never throws), and
    // the terminal has been given back on the way out.
    reportOnStandardError(describe(failure));
  } catch (const std::bad_alloc&) {
    reportOnStandardError("out of memory");
  } catch (const std::exception& error) {
    reportOnStandardError(error.what());
  } catch (...) {
    reportOnStandardError("unknown failure");
  }
  // A signal that came once nothing could be abandoned any more (the
  // record's write, its sync and the report) ends the process now.
  if (signal == 0) signal = pendingTerminationSignal();
  if (signal != 0 && signal != kTerminalGone) {
    // Ended by a signal: with everything restored, die of it as expected.
    (void)std::signal(signal, SIG_DFL);
    (void)std::raise(signal);
  }
  return 0;
}

}  // namespace peltaro
