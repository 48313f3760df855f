#include "terminal/terminal_profile.h"

#include <cstdlib>

namespace peltaro {
namespace {

// How a family's name is matched against TERM.
enum class NameMatch {
  Exact,      // the whole of TERM
  FirstWord,  // TERM before its first '-'
  Prefix,     // the start of TERM ("screen.xterm-256color")
};

// One family of terminals and what it takes. Colours are the family's
// without COLORTERM's word; a "256color" in TERM adds the palette too.
struct Family {
  std::string_view name;
  NameMatch match;
  TerminalKind kind;
  const KeyFlavour* keys;
  ColourRange colours;
  CursorControl cursorControl;
  EraseFill eraseFill;
};

using enum ColourRange;
using enum NameMatch;
constexpr TerminalKind kDrawn = TerminalKind::Screen;
constexpr TerminalKind kPlain = TerminalKind::PlainLines;
constexpr const KeyFlavour* kGeneric = &key_table::kGenericKeys;
constexpr CursorControl kShape = CursorControl::ShapeSequence;
constexpr EraseFill kFills = EraseFill::CurrentBackground;
constexpr EraseFill kMayNotFill = EraseFill::Unknown;

// A terminal whose type is not listed: it draws the screen, reads keys as
// xterm sends them, has the 16 colours and erases in the current background,
// as nearly every terminal does.
constexpr Family kOtherTerminal = {"", Exact, kDrawn, kGeneric, Ansi16, kShape, kFills};

// The families that differ from kOtherTerminal, first match wins. A new
// family is a row here, and, if its keys differ from the others', its
// flavour in key_sequence_table.h.
constexpr Family kFamilies[] = {
    // The Linux console: its own keys and cursor shapes; its colour 3 is PC
    // brown already.
    {"linux", Exact, kDrawn, &key_table::kLinuxConsoleKeys, Ansi16, CursorControl::LinuxConsole,
     kFills},
    // Eterm: its own keypad codes.
    {"Eterm", FirstWord, kDrawn, &key_table::kEtermKeys, Ansi16, kShape, kFills},
    {"st", FirstWord, kDrawn, kGeneric, Palette256, kShape, kFills},
    {"stterm", FirstWord, kDrawn, kGeneric, Palette256, kShape, kFills},
    // Families whose emulators all take the 256-colour palette, though the
    // name does not say so (xterm and pterm say "xterm", mlterm "mlterm").
    {"xterm", FirstWord, kDrawn, kGeneric, Palette256, kShape, kFills},
    {"rxvt", FirstWord, kDrawn, kGeneric, Palette256, kShape, kFills},
    {"putty", FirstWord, kDrawn, kGeneric, Palette256, kShape, kFills},
    {"mlterm", FirstWord, kDrawn, kGeneric, Palette256, kShape, kFills},
    {"kitty", FirstWord, kDrawn, kGeneric, Palette256, kShape, kFills},
    {"alacritty", FirstWord, kDrawn, kGeneric, Palette256, kShape, kFills},
    {"tmux", FirstWord, kDrawn, kGeneric, Palette256, kShape, kFills},
    // GNU screen passes on only the colours the terminal outside it has, and
    // does not erase in the current background by default. tmux reports
    // itself as "screen" too but does (see terminalProfile).
    {"screen", Prefix, kDrawn, kGeneric, Ansi16, kShape, kMayNotFill},
    // Types without cursor addressing: hard-copy and glass terminals,
    // editors' shell buffers, and the placeholders login programs set when
    // they do not know the terminal.
    {"", FirstWord, kPlain, kGeneric, Ansi16, kShape, kMayNotFill},
    {"dumb", FirstWord, kPlain, kGeneric, Ansi16, kShape, kMayNotFill},
    {"unknown", FirstWord, kPlain, kGeneric, Ansi16, kShape, kMayNotFill},
    {"emacs", FirstWord, kPlain, kGeneric, Ansi16, kShape, kMayNotFill},
    {"network", FirstWord, kPlain, kGeneric, Ansi16, kShape, kMayNotFill},
    {"dialup", FirstWord, kPlain, kGeneric, Ansi16, kShape, kMayNotFill},
    {"printer", FirstWord, kPlain, kGeneric, Ansi16, kShape, kMayNotFill},
    {"lpr", FirstWord, kPlain, kGeneric, Ansi16, kShape, kMayNotFill},
};

bool matches(const Family& family, std::string_view term) {
  switch (family.match) {
    case Exact:
      return term == family.name;
    case FirstWord:
      return term.substr(0, term.find('-')) == family.name;
    case Prefix:
      return term.starts_with(family.name);
  }
  return false;
}

const Family& familyOf(std::string_view term) {
  for (const Family& family : kFamilies) {
    if (matches(family, term)) return family;
  }
  return kOtherTerminal;
}

std::string_view variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

TerminalProfile terminalProfile(const TerminalEnvironment& environment) {
  const std::string_view term = environment.term;
  const Family& family = familyOf(term);
  TerminalProfile profile;
  profile.kind = family.kind;
  profile.keys = family.keys;
  RendererOptions& renderer = profile.renderer;
  renderer.colours = family.colours;
  if (renderer.colours == Ansi16 && term.find("256color") != std::string_view::npos) {
    renderer.colours = Palette256;
  }
  if (environment.colourTerm == "truecolor" || environment.colourTerm == "24bit") {
    renderer.colours = TrueColour;
  }
  renderer.cursorControl = family.cursorControl;
  renderer.eraseFill = family.eraseFill;
  if (environment.multiplexer == Multiplexer::Tmux && term.starts_with("screen")) {
    renderer.eraseFill = kFills;
  }
  profile.characters = environment.characters;
  renderer.characters = environment.characters.value_or(CharacterSet::Utf8);
  return profile;
}

TerminalProfile readTerminalProfile() {
  return terminalProfile({variable("TERM"), variable("COLORTERM"),
                          std::getenv("TMUX") != nullptr ? Multiplexer::Tmux : Multiplexer::None,
                          std::nullopt});
}

}  // namespace peltaro
