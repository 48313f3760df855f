#pragma once

namespace peltaro {

class Program;
struct ModeEnding;

/// Resets the guest's record of the user file from PELTARO.CFG. Returns the
/// ending it reached: the normal one once the record is on disk, the
/// not-found screen, or a refusal of settings that would damage the file.
ModeEnding runUpdate(Program& program);

}  // namespace peltaro
