#pragma once

#include <string_view>

#include "terminal/key_decoder.h"

namespace peltaro {

/// What a terminal type can show: the drawn colour screen, or plain lines only.
enum class TerminalKind { Screen, PlainLines };

/// `PlainLines` for a terminal type that cannot address the cursor: TERM
/// unset or empty, or a name whose first word (before any '-') is "dumb",
/// "unknown", "emacs", "network", "dialup", "printer" or "lpr" (so
/// "dumb-emacs-ansi" too). Every other type is taken to understand the
/// xterm-style sequences the renderer sends, as virtually all terminals in use
/// do; no terminal description database is consulted.
TerminalKind terminalKind(std::string_view term);

/// Which terminal's key sequences `term` names: the Linux console for
/// "linux", st for "st" and "stterm" with any suffix ("st-256color"),
/// otherwise the sequences xterm and the others share.
TerminalFlavour terminalFlavour(std::string_view term);

/// Whether the process has a controlling terminal (/dev/tty can be opened).
bool hasControllingTerminal();

}  // namespace peltaro
