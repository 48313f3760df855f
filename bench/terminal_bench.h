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
  // What single keys cost in the middle of "USERS.DAT" being typed, the
  // cursor shown, in overwrite mode: the bytes each sends back.
  std::size_t typedMidFieldBytes = 0;  ///< a character typed over one in the middle
  std::size_t backspaceMidFieldBytes = 0;
  std::size_t deleteMidFieldBytes = 0;
  std::size_t backspaceAtEndBytes = 0;
  std::size_t nextFieldBytes = 0;  ///< Enter in field 1, to field 2
};

/// Runs `binary` CONFIG on a pseudo-terminal: waits for field 1, types
/// `typedCharacters` characters one by one, then a lone Esc, then `escapes` - 1
/// more rounds of a few characters and an Esc; then types the path of a user
/// file with single-key edits on the way and Enter. Throws std::runtime_error when
/// the program does not echo a character or does not erase the line.
TerminalFigures measureTerminal(const std::string& binary, int typedCharacters, int escapes);

}  // namespace peltaro::bench
