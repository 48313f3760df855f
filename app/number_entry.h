#pragma once

#include <functional>

namespace peltaro {

class TextConsole;

/// Reads a number at the cursor, asking again with "Redo from start" until
/// the line is a valid number; an empty line is 0. A number that
/// `fieldHolds` (when given) refuses is answered as one too large for single
/// precision: "Overflow", then "Redo from start".
float enterNumber(TextConsole& console, const std::function<bool(float)>& fieldHolds = {});

}  // namespace peltaro
