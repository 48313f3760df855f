#include "platform/termination.h"

#include <csignal>

namespace peltaro {
namespace {

// Written by signal handlers, so of the one type that is safe there.
volatile std::sig_atomic_t recordedSignal = 0;

}  // namespace

void recordTerminationSignal(int signal) {
  if (recordedSignal == 0) recordedSignal = signal;
}

int pendingTerminationSignal() { return recordedSignal; }

void clearTerminationSignal() { recordedSignal = 0; }

void endIfTerminationPending() {
  if (const int signal = recordedSignal; signal != 0) throw TerminationRequest{signal};
}

}  // namespace peltaro
