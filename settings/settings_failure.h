#pragma once

// How the settings library fails: every failure names PELTARO.CFG, with the
// line that tells the operator what really failed. Internal to the library.

#include <string>
#include <string_view>

#include "platform/failure.h"

namespace peltaro {

/// Throws the Failure of a step on the settings file (reading or saving it);
/// `cause` is the line that tells the operator what failed.
[[noreturn]] void failSettingsFile(FailureKind kind, const char* operation, std::string cause);

/// The cause of a step that the system refused with `error`, e.g.
/// "PELTARO.CFG could not be written: Permission denied".
std::string settingsCause(std::string_view notDone, int error);

}  // namespace peltaro
