#pragma once

namespace peltaro {

class TextConsole;

/// Reads a number at the cursor, asking again with "Redo from start" until
/// the line is a valid number; an empty line is 0.
float enterNumber(TextConsole& console);

}  // namespace peltaro
