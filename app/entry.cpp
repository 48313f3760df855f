#include "app/entry.h"

#include <unistd.h>

#include <csignal>

#include "app/mode_choice.h"
#include "app/program.h"
#include "app/terminal_device.h"
#include "platform/standard_descriptors.h"
#include "platform/system_call.h"

namespace peltaro {

int runEntry(int argc, char** argv) {
  // --help and --version touch nothing: no terminal, no file, only the text.
  const std::string tail = commandTail(argc, argv);
  if (const auto request = informationRequest(tail); request != InformationRequest::None) {
    std::signal(SIGPIPE, SIG_IGN);
    (void)writeAll(STDOUT_FILENO, informationText(request));
    return 0;
  }
  // A write past the file size limit then fails with EFBIG, which the file
  // layers handle, instead of killing the program in the middle of it.
  std::signal(SIGXFSZ, SIG_IGN);
  int signal = 0;
  try {
    guardStandardDescriptors();
    // A reader that goes away must not kill the program mid-write.
    std::signal(SIGPIPE, SIG_IGN);
    TerminalDevice device;
    TextConsole console(device);
    Program program(console);
    signal = program.run(tail).signal;
    device.finish(console.screen());
  } catch (...) {
    // Nothing is left to report to; the terminal was given back on the way.
  }
  if (signal != 0) {
    // Ended by a signal: with everything restored, die of it as expected.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
  return 0;
}

}  // namespace peltaro
