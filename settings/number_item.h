#pragma once

#include "settings/text_reader.h"

namespace peltaro {

/// Reads the next number item: the characters up to a blank, a comma or a
/// line end (CR LF, CR or LF), read as parseNumber reads them, with whatever
/// follows the number ignored (an empty item is 0). Throws
/// Failure(InputPastEnd) when no item is left, and parseNumber's failures.
float readNumberItem(TextReader& reader);

}  // namespace peltaro
