#pragma once

// The termination signal the program has been asked to end by, recorded by
// the terminal's signal handlers, and the check that long work makes between
// its steps so that such a signal ends the program promptly: the check throws
// and the program's frame turns that into the ending of a signal (nothing
// more saved, the terminal given back, death by the signal).

#include <csignal>
#include <vector>

namespace peltaro {

/// Thrown by `endIfTerminationPending`: the program is to end by `signal`.
struct TerminationRequest {
  int signal = 0;
};

/// Recorded in place of a signal when the terminal went away while the
/// parent has HUP ignored: the work ends at its next checkpoint as for a
/// signal, and the process then exits as from any other ending, not by HUP.
inline constexpr int kTerminalGone = -1;

/// Records `signal` (or kTerminalGone) as the one to end by, unless one is already recorded.
/// Safe to call from a signal handler.
void recordTerminationSignal(int signal);

/// The recorded signal; 0 when none has come. A cheap read, safe anywhere.
int pendingTerminationSignal();

/// Forgets the recorded signal (for a terminal taken over anew).
void clearTerminationSignal();

/// Throws TerminationRequest when a signal is recorded; a checkpoint between
/// steps that may be abandoned.
void endIfTerminationPending();

/// Every signal whose default action ends the process, but PIPE (which the
/// entry ignores): TERM, HUP, INT, QUIT, USR1, ALRM, the real-time ones and
/// the rest.
std::vector<int> endingSignals();

/// For its lifetime, every ending signal that would still end the process
/// at once (its action is the default: there is no terminal to handle it,
/// or one that only prints lines) is recorded instead, so that work with
/// checkpoints ends at the next one, whole. Signals handled or ignored
/// already are left as they are.
class TerminationRecording {
 public:
  TerminationRecording();
  /// Puts back the default actions; a recorded signal stays recorded.
  ~TerminationRecording();
  TerminationRecording(const TerminationRecording&) = delete;
  TerminationRecording& operator=(const TerminationRecording&) = delete;

 private:
  std::vector<int> taken_;
};

/// For its lifetime every ending signal is held back (blocked), so that work
/// that must not be abandoned runs whole: the record's write, its sync and
/// the line that reports it. When it ends, a held-back signal at its default
/// action is recorded and taken, as TerminationRecording would have recorded
/// it; one ignored or handled is left to its action, and the mask is the one
/// it found. Three system calls where TerminationRecording takes two for each
/// of sixty signals, but the work in between sees no recorded signal: it must
/// have no checkpoint of its own.
class TerminationHold {
 public:
  TerminationHold();
  ~TerminationHold();
  TerminationHold(const TerminationHold&) = delete;
  TerminationHold& operator=(const TerminationHold&) = delete;

 private:
  sigset_t held_{};    // the ending signals this hold blocked
  sigset_t before_{};  // the mask it found
};

}  // namespace peltaro
