#pragma once

#include <string>

#include "settings/text_reader.h"

namespace peltaro {

/// Reads the next text item: a quoted text up to its closing quote, or the
/// text up to a comma or a line end with the blanks and tabs at its front and
/// the blanks at its end removed. Throws Failure(InputPastEnd) when no item
/// is left.
std::string readTextItem(TextReader& reader);

}  // namespace peltaro
