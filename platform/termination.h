#pragma once

namespace peltaro {

/// Thrown between steps of long work (records of the scan, steps of a save)
/// when a termination signal is pending; the program ends as on a signal.
struct TerminationRequested {
  int signal;
};

}  // namespace peltaro
