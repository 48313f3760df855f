#pragma once

#include <optional>
#include <string_view>

#include "terminal/character_set.h"
#include "terminal/key_decoder.h"
#include "terminal/renderer.h"

namespace peltaro {

/// What a terminal type can show: the drawn colour screen, or plain lines only.
enum class TerminalKind { Screen, PlainLines };

/// What the program runs inside of between it and the terminal, if anything.
enum class Multiplexer { None, Tmux };

/// The environment's description of the terminal: TERM, COLORTERM, whether
/// the program runs inside tmux (TMUX set), and the character set.
struct TerminalEnvironment {
  std::string_view term = {};
  std::string_view colourTerm = {};
  Multiplexer multiplexer = Multiplexer::None;
  /// nullopt: the locale's, looked up only once a terminal is open.
  std::optional<CharacterSet> characters = CharacterSet::Utf8;
};

/// Normal cursor keys and a numeric keypad: the modes the key decoder reads
/// keys in, whatever another program left set; a shell expects them so too.
inline constexpr std::string_view kNormalKeyModes = "\x1b[?1l\x1b>";

/// Everything the program takes from the environment about its terminal.
struct TerminalProfile {
  TerminalKind kind = TerminalKind::PlainLines;
  const KeyFlavour* keys = &key_table::kGenericKeys;  ///< how its key sequences read
  RendererOptions renderer;                           ///< its colours, cursor shapes and erase
  std::string_view keyModes = kNormalKeyModes;        ///< set at the start and after a stop
  /// What glyphs and typed bytes are in; nullopt: the locale's, which the
  /// Terminal looks up when it opens (and gives the renderer).
  std::optional<CharacterSet> characters = CharacterSet::Utf8;
};

/// The profile of a terminal the environment describes so. `PlainLines` for
/// a type that cannot address the cursor: TERM empty, or a name whose first
/// word (before any '-') is "dumb", "unknown", "emacs", "network", "dialup",
/// "printer" or "lpr". Every other type is taken to understand the
/// xterm-style sequences the renderer sends; no terminal description
/// database is consulted. COLORTERM "truecolor" or "24bit" gives 24-bit
/// colour, a TERM with "256color" the 256-colour palette.
TerminalProfile terminalProfile(const TerminalEnvironment& environment);

/// The profile of this process's environment, read once by whoever opens
/// the terminal. Its character set is the locale's, left to the Terminal to
/// look up: a run without a terminal sends no glyphs and reads no typed
/// characters, and the lookup costs a tenth of its whole start.
TerminalProfile readTerminalProfile();

}  // namespace peltaro
