#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace peltaro {

/// The usage text of peltaro-sample.
inline constexpr const char* kSampleUsage =
    "usage: peltaro-sample make DIR          write DIR/USERS.DAT, a sample user file\n"
    "       peltaro-sample show FILE [N]     show what the update run touches in record N\n"
    "                                        of the user file FILE (every record without N)\n"
    "       peltaro-sample --help | --version  show this text, or the version\n";

/// Exit codes of peltaro-sample.
enum SampleExit : int { kSampleSucceeded = 0, kSampleFailed = 1, kSampleMisused = 2 };

/// Runs peltaro-sample with `arguments` (those after the program name):
/// reports, and the usage or the version when asked for, go to `out`; the
/// usage after a wrong command line and failures go to `errors`. Returns the
/// exit code.
int runSampleCommand(const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& errors);

}  // namespace peltaro
