#pragma once

#include <string_view>

#include "platform/failure.h"

namespace peltaro {

/// The program's message for a kind of failure, e.g. "Illegal function call".
std::string_view failureMessage(FailureKind kind);

}  // namespace peltaro
