#pragma once

namespace peltaro {

class Program;

/// Resets the guest's record of the user file from PELTARO.CFG; ends the
/// program through one of its endings and never returns.
[[noreturn]] void runUpdate(Program& program);

}  // namespace peltaro
