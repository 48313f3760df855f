#pragma once

#include <string>
#include <string_view>

namespace peltaro {

class Program;

/// One pass of the configuration dialogue. Returns only when the operator
/// declines the summary; every other way ends the program.
void runDialogue(Program& program);

/// The users-file path as stored: upper-cased and ending in "DAT", a
/// directory getting "USERS.DAT" after its separator.
std::string completePath(std::string_view entered);

}  // namespace peltaro
