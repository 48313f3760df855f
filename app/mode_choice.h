#pragma once

#include <string>
#include <string_view>

namespace peltaro {

enum class ProgramMode { Configure, Update };

/// A command line that asks about the program instead of running it.
enum class InformationRequest { None, Usage, Version };

/// The command tail: the arguments after the program's name joined with
/// single blanks, up to the first zero or carriage return.
std::string commandTail(int argc, const char* const* argv);

/// `Configure` exactly when the tail, after leading blanks and with a-z
/// upper-cased, is "CONFIG"; `Update` for anything else.
ProgramMode selectMode(std::string_view commandTail);

/// `Usage` for a tail that is exactly "--help" or "-h", `Version` for exactly
/// "--version", `None` for anything else, which keeps its meaning as a mode.
InformationRequest informationRequest(std::string_view commandTail);

/// The text printed for the request: the usage (the two modes, the files, the
/// manual page) or the version line, each ending in a line feed.
std::string_view informationText(InformationRequest request);

}  // namespace peltaro
