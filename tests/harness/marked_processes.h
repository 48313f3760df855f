#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace peltaro::harness {

/// The variable that marks every process a run starts: whatever a run's
/// processes start in turn inherits it, down to servers a session bus
/// activates and daemons that detach, so a run can find all of them again.
inline constexpr std::string_view kRunMarkerVariable = "PELTARO_TEST_RUN";

/// The `NAME=value` assignment that marks a run's processes with `run`.
std::string runMarker(std::string_view run);

/// The processes still running whose environment carries `run`'s marker.
std::vector<pid_t> markedProcesses(std::string_view run);

/// Sends TERM to each process that carries `run`'s marker, then KILL to any
/// that has not ended within `grace`.
void endMarkedProcesses(std::string_view run,
                        std::chrono::milliseconds grace = std::chrono::seconds(5));

}  // namespace peltaro::harness
