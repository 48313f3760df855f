#include "platform/termination.h"

#include <pthread.h>

#include <array>
#include <cerrno>
#include <ctime>

namespace peltaro {
namespace {

// Written by signal handlers, so of the one type that is safe there.
volatile std::sig_atomic_t recordedSignal = 0;

// The real-time signals from SIGRTMIN on are added in endingSignals(), as
// SIGRTMIN is not a constant; those below it belong to the C library.
constexpr std::array kFixedEndingSignals = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1,
                                            SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                                            SIGSYS,  SIGTRAP, SIGIO,     SIGPWR,  SIGSTKFLT};

void onEndingSignal(int signal) { recordTerminationSignal(signal); }

bool atItsDefault(int signal) {
  struct sigaction action {};
  return ::sigaction(signal, nullptr, &action) == 0 && (action.sa_flags & SA_SIGINFO) == 0 &&
         action.sa_handler == SIG_DFL;
}

}  // namespace

void recordTerminationSignal(int signal) {
  if (recordedSignal == 0) recordedSignal = signal;
}

int pendingTerminationSignal() { return recordedSignal; }

void clearTerminationSignal() { recordedSignal = 0; }

void endIfTerminationPending() {
  if (const int signal = recordedSignal; signal != 0) throw TerminationRequest{signal};
}

std::vector<int> endingSignals() {
  std::vector<int> signals(kFixedEndingSignals.begin(), kFixedEndingSignals.end());
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  return signals;
}

TerminationRecording::TerminationRecording() {
  for (const int signal : endingSignals()) {
    if (!atItsDefault(signal)) continue;
    struct sigaction recording {};
    sigemptyset(&recording.sa_mask);
    recording.sa_handler = onEndingSignal;
    // The interrupted call goes on; the work sees the signal at its next checkpoint.
    recording.sa_flags = SA_RESTART;
    if (::sigaction(signal, &recording, nullptr) == 0) taken_.push_back(signal);
  }
}

TerminationRecording::~TerminationRecording() {
  struct sigaction byDefault {};
  sigemptyset(&byDefault.sa_mask);
  byDefault.sa_handler = SIG_DFL;
  for (const int signal : taken_) ::sigaction(signal, &byDefault, nullptr);
}

TerminationHold::TerminationHold() {
  const std::vector<int> signals = endingSignals();
  sigset_t ending;
  sigemptyset(&ending);
  for (const int signal : signals) sigaddset(&ending, signal);
  ::pthread_sigmask(SIG_BLOCK, &ending, &before_);
  // A signal blocked already is not this hold's to take.
  sigemptyset(&held_);
  for (const int signal : signals) {
    if (sigismember(&before_, signal) == 0) sigaddset(&held_, signal);
  }
}

TerminationHold::~TerminationHold() {
  sigset_t pending;
  if (::sigpending(&pending) == 0) {
    for (int signal = 1; signal < NSIG; ++signal) {
      if (sigismember(&held_, signal) != 1 || sigismember(&pending, signal) != 1) continue;
      if (!atItsDefault(signal)) continue;
      recordTerminationSignal(signal);
      // Every queued one is taken, so that none ends the process as the mask
      // is put back: the program dies of the recorded one once it has ended.
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, signal);
      const timespec now{};
      for (;;) {
        const int taken = ::sigtimedwait(&one, nullptr, &now);
        if (taken != signal && !(taken == -1 && errno == EINTR)) break;
      }
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace peltaro
