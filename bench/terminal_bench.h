#pragma once

#include <string>

namespace peltaro::bench {

/// What the configuration dialogue sends to an xterm-like 80x25 terminal.
struct TerminalFigures {
  std::size_t formBytes = 0;  ///< from the start until it waits in field 1
  int typedCharacters = 0;
  double bytesPerCharacter = 0;  ///< the echo of one typed character, on average
  int escapes = 0;
  double escapeMedianMs = 0;  ///< from a lone Esc's arrival to the erasing bytes
  double escapeWorstMs = 0;
};

/// Runs `binary` CONFIG on a pseudo-terminal: waits for field 1, types
/// `typedCharacters` characters one by one, then a lone Esc, then `escapes` - 1
/// more rounds of a few characters and an Esc. Throws std::runtime_error when
/// the program does not echo a character or does not erase the line.
TerminalFigures measureTerminal(const std::string& binary, int typedCharacters, int escapes);

}  // namespace peltaro::bench
