#include "app/entry.h"

#include <csignal>

#include "app/mode_choice.h"
#include "app/program.h"
#include "app/terminal_device.h"
#include "platform/standard_descriptors.h"

namespace peltaro {

int runEntry(int argc, char** argv) {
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
    signal = program.run(commandTail(argc, argv)).signal;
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
