#include "terminal/terminal_kind.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>

#include "platform/system_call.h"

namespace peltaro {
namespace {

// Types that name a terminal without cursor addressing: hard-copy and glass
// terminals, editors' shell buffers, and the placeholders login programs set
// when they do not know the terminal.
constexpr std::array<std::string_view, 7> kPlainLineTypes = {
    "dumb", "unknown", "emacs", "network", "dialup", "printer", "lpr"};

}  // namespace

TerminalKind terminalKind(std::string_view term) {
  const std::string_view firstWord = term.substr(0, term.find('-'));
  if (firstWord.empty()) return TerminalKind::PlainLines;
  for (std::string_view type : kPlainLineTypes) {
    if (firstWord == type) return TerminalKind::PlainLines;
  }
  return TerminalKind::Screen;
}

TerminalFlavour terminalFlavour(std::string_view term) {
  if (term == "linux") return TerminalFlavour::LinuxConsole;
  const std::string_view firstWord = term.substr(0, term.find('-'));
  if (firstWord == "st" || firstWord == "stterm") return TerminalFlavour::St;
  return TerminalFlavour::Generic;
}

bool hasControllingTerminal() {
  const int fd =
      retryOnInterrupt([] { return ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace peltaro
