/*
 * Table-driven checks of terminalProfile, which turns a description of the environment into a
 * profile. Each test builds that description by hand instead of setting TERM or COLORTERM, so the
 * results don't depend on the terminal the tests run in. The first test covers the choice between
 * drawn screen and plain lines, the second the renderer options, the third the character set.
 */
#include "terminal/terminal_profile.h"

#include <gtest/gtest.h>

namespace peltaro {
namespace {

// The near misses pin down how names are compared: the word before the first '-' must match whole
// and in the same case. So "dumb-emacs-ansi" is cut to "dumb" and gets plain lines, while "dumbo"
// and "Dumb" match no family and fall back to the drawn screen.
TEST(TerminalProfileTest, OnlyTypesThatCannotAddressTheCursorGetPlainLines) {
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
    // Only TERM is given; the other members keep their defaults, which play no part in the kind.
    EXPECT_EQ(terminalProfile({c.term}).kind, c.kind);
  }
}

TEST(TerminalProfileTest, RendererOptionsFollowTheTerminalsName) {
  struct Case {
    std::string_view term;
    std::string_view colourTerm;
    Multiplexer multiplexer;
    ColourRange colours;
    CursorControl control;
    EraseFill erase;
  };
  using enum ColourRange;
  // Rows where a later step overrides the family's entry matter most. "screen-256color" under tmux
  // starts from the "screen" family with Ansi16 and Unknown; the "256color" in the name raises it
  // to Palette256, and tmux changes the erase to CurrentBackground. A COLORTERM of "yes" is
  // neither accepted word, so "xterm" keeps its Palette256.
  const Case cases[] = {
      // xterm, pterm and mlterm call themselves "xterm" and have 256 colours.
      {"xterm", "", Multiplexer::None, Palette256, CursorControl::ShapeSequence,
       EraseFill::CurrentBackground},
      {"xterm-256color", "", Multiplexer::None, Palette256, CursorControl::ShapeSequence,
       EraseFill::CurrentBackground},
      {"xterm", "truecolor", Multiplexer::None, TrueColour, CursorControl::ShapeSequence,
       EraseFill::CurrentBackground},
      {"alacritty", "24bit", Multiplexer::None, TrueColour, CursorControl::ShapeSequence,
       EraseFill::CurrentBackground},
      {"rxvt-unicode", "", Multiplexer::None, Palette256, CursorControl::ShapeSequence,
       EraseFill::CurrentBackground},
      {"st", "", Multiplexer::None, Palette256, CursorControl::ShapeSequence,
       EraseFill::CurrentBackground},
      {"putty", "", Multiplexer::None, Palette256, CursorControl::ShapeSequence,
       EraseFill::CurrentBackground},
      {"xterm", "yes", Multiplexer::None, Palette256, CursorControl::ShapeSequence,
       EraseFill::CurrentBackground},
      {"linux", "", Multiplexer::None, Ansi16, CursorControl::LinuxConsole,
       EraseFill::CurrentBackground},
      {"vt100", "", Multiplexer::None, Ansi16, CursorControl::ShapeSequence,
       EraseFill::CurrentBackground},
      {"screen", "", Multiplexer::None, Ansi16, CursorControl::ShapeSequence, EraseFill::Unknown},
      {"screen-256color", "", Multiplexer::Tmux, Palette256, CursorControl::ShapeSequence,
       EraseFill::CurrentBackground},
      {"dumb", "", Multiplexer::None, Ansi16, CursorControl::ShapeSequence, EraseFill::Unknown},
      {"", "", Multiplexer::None, Ansi16, CursorControl::ShapeSequence, EraseFill::Unknown},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since all rows share the same expectations below.
    SCOPED_TRACE(std::string(c.term) + "/" + std::string(c.colourTerm));
    const RendererOptions options = terminalProfile({c.term, c.colourTerm, c.multiplexer}).renderer;
    EXPECT_EQ(options.colours, c.colours);
    EXPECT_EQ(options.cursorControl, c.control);
    EXPECT_EQ(options.eraseFill, c.erase);
  }
}

// The locale's character set reaches the renderer and the key decoder alike.
TEST(TerminalProfileTest, TheLocalesCharacterSetIsTheTerminals) {
  // Utf8 alone would prove little, as it is also what the renderer falls back to when no set is
  // given.
  for (const CharacterSet set : {CharacterSet::Utf8, CharacterSet::Latin1, CharacterSet::Ascii}) {
    SCOPED_TRACE(static_cast<int>(set));
    const TerminalProfile profile = terminalProfile({"xterm", "", Multiplexer::None, set});
    // The profile's member is optional, so an empty one would fail here too.
    EXPECT_EQ(profile.characters, set);
    EXPECT_EQ(profile.renderer.characters, set);
  }
}

}  // namespace
}  // namespace peltaro
