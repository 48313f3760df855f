#pragma once

// The termination signal the program has been asked to end by, recorded by
// the terminal's signal handlers, and the check that long work makes between
// its steps so that such a signal ends the program promptly: the check throws
// and the program's frame turns that into the ending of a signal (nothing
// more saved, the terminal given back, death by the signal).

namespace peltaro {

/// Thrown by `endIfTerminationPending`: the program is to end by `signal`.
struct TerminationRequest {
  int signal = 0;
};

/// Records `signal` as the one to end by, unless one is already recorded.
/// Safe to call from a signal handler.
void recordTerminationSignal(int signal);

/// The recorded signal; 0 when none has come. A cheap read, safe anywhere.
int pendingTerminationSignal();

/// Forgets the recorded signal (for a terminal taken over anew).
void clearTerminationSignal();

/// Throws TerminationRequest when a signal is recorded; a checkpoint between
/// steps that may be abandoned.
void endIfTerminationPending();

}  // namespace peltaro
