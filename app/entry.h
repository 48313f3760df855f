#pragma once

namespace peltaro {

/// The process: wires the real terminal and files to the program, runs it
/// and gives everything back. Returns the exit code, always 0.
int runEntry(int argc, char** argv);

}  // namespace peltaro
