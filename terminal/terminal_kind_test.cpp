/*
 * Runs a table of TERM values through terminalKind and compares each result with the expected
 * kind, so a change to the plain-line word list or to how the first word is cut fails on a named
 * row.
 */
#include "terminal/terminal_kind.h"

#include <gtest/gtest.h>

namespace peltaro {
namespace {

// "-" has its dash at position 0, so its first word is empty, as for "". "dumbo" and "Dumb" pin a
// whole-word, case-sensitive comparison.
TEST(TerminalKindTest, OnlyTypesThatCannotAddressTheCursorGetPlainLines) {
  struct Case {
    std::string_view term;
    TerminalKind kind;
  } cases[] = {
      // Unset (read as empty) and the types without cursor addressing.
      {"", TerminalKind::PlainLines},
      {"dumb", TerminalKind::PlainLines},
      {"dumb-emacs-ansi", TerminalKind::PlainLines},
      {"unknown", TerminalKind::PlainLines},
      {"emacs", TerminalKind::PlainLines},
      {"network", TerminalKind::PlainLines},
      {"dialup", TerminalKind::PlainLines},
      {"lpr", TerminalKind::PlainLines},
      {"-", TerminalKind::PlainLines},
      // Everything else draws the screen.
      {"xterm-256color", TerminalKind::Screen},
      {"screen", TerminalKind::Screen},
      {"tmux-256color", TerminalKind::Screen},
      {"linux", TerminalKind::Screen},
      {"eterm-color", TerminalKind::Screen},
      {"vt100", TerminalKind::Screen},
      {"dumbo", TerminalKind::Screen},
      {"Dumb", TerminalKind::Screen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term));
    EXPECT_EQ(terminalKind(c.term), c.kind);
  }
}

}  // namespace
}  // namespace peltaro
