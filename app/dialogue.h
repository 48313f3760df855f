#pragma once

#include <string>
#include <string_view>

namespace peltaro {

class Program;
struct ModeEnding;

/// One pass of the configuration dialogue: the program's normal ending once
/// the settings are saved, the mode choice again when the operator declines
/// the summary.
ModeEnding runDialogue(Program& program);

/// The users-file path as stored: upper-cased and ending in "DAT", a
/// directory getting "USERS.DAT" after its separator.
std::string completePath(std::string_view entered);

}  // namespace peltaro
