#include "platform/termination.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <csignal>
#include <ctime>

namespace peltaro {
namespace {

void someoneElsesHandler(int) {}

// What `signal` is set to do; restores the action it found when it goes.
class SignalAction {
 public:
  SignalAction(int signal, void (*handler)(int)) : signal_(signal) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = handler;
    ::sigaction(signal_, &action, &saved_);
  }
  ~SignalAction() { ::sigaction(signal_, &saved_, nullptr); }
  SignalAction(const SignalAction&) = delete;
  SignalAction& operator=(const SignalAction&) = delete;

 private:
  int signal_;
  struct sigaction saved_ {};
};

void (*handlerOf(int signal))(int) {
  struct sigaction action {};
  ::sigaction(signal, nullptr, &action);
  return action.sa_handler;
}

// Only a signal at its default action is recorded while the recording lasts,
// and only that one is given back its default afterwards: one ignored (HUP
// under nohup) or handled (by the terminal) is never touched.
TEST(TerminationRecordingTest, TakesOnlyTheSignalsAtTheirDefaultAndGivesThemBack) {
  const struct {
    const char* name;
    void (*before)(int);
    bool recorded;
  } cases[] = {
      {"at its default", SIG_DFL, true},
      {"ignored", SIG_IGN, false},
      {"handled by someone else", someoneElsesHandler, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const SignalAction set(SIGHUP, row.before);
    clearTerminationSignal();
    {
      const TerminationRecording recording;
      EXPECT_EQ(handlerOf(SIGHUP) == row.before, !row.recorded);
      // Never raised where it would end the test.
      ASSERT_NE(handlerOf(SIGHUP), SIG_DFL);
      ASSERT_EQ(::raise(SIGHUP), 0);
      EXPECT_EQ(pendingTerminationSignal(), row.recorded ? SIGHUP : 0);
    }
    EXPECT_EQ(handlerOf(SIGHUP), row.before);
    clearTerminationSignal();
  }
}

volatile std::sig_atomic_t handledByTheOther = 0;
void theOthersHandler(int) { handledByTheOther = 1; }

bool blocked(int signal) {
  sigset_t mask;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, signal) == 1;
}

// A signal raised during the hold neither ends nor interrupts the work. At
// its end one at its default action is recorded and taken; one ignored stays
// ignored; one handled goes to its handler; and the mask is as it was.
TEST(TerminationHoldTest, HoldsTheSignalsBackAndRecordsOnlyThoseAtTheirDefault) {
  const struct {
    const char* name;
    void (*before)(int);
    bool recorded;
    bool handled;
  } cases[] = {
      {"at its default", SIG_DFL, true, false},
      {"ignored", SIG_IGN, false, false},
      {"handled by someone else", theOthersHandler, false, true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const SignalAction set(SIGHUP, row.before);
    clearTerminationSignal();
    handledByTheOther = 0;
    {
      const TerminationHold hold;
      EXPECT_TRUE(blocked(SIGHUP));
      ASSERT_EQ(::raise(SIGHUP), 0);
      // Held back: nothing recorded, nothing handled, the work goes on.
      EXPECT_EQ(pendingTerminationSignal(), 0);
      EXPECT_EQ(handledByTheOther, 0);
    }
    EXPECT_FALSE(blocked(SIGHUP));
    EXPECT_EQ(pendingTerminationSignal(), row.recorded ? SIGHUP : 0);
    EXPECT_EQ(handledByTheOther, row.handled ? 1 : 0);
    EXPECT_EQ(handlerOf(SIGHUP), row.before);
    clearTerminationSignal();
  }
}

// A signal the process had blocked before is not the hold's: it stays blocked
// and pending, and is not recorded. Every queued real-time signal is taken.
TEST(TerminationHoldTest, LeavesASignalBlockedBeforeAndTakesEveryQueuedOne) {
  clearTerminationSignal();
  sigset_t usr2;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr2, nullptr), 0);
  {
    const TerminationHold hold;
    ASSERT_EQ(::raise(SIGUSR2), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(::raise(SIGRTMIN + 1), 0);
  }
  EXPECT_EQ(pendingTerminationSignal(), SIGRTMIN + 1);
  EXPECT_TRUE(blocked(SIGUSR2));
  sigset_t pending;
  ASSERT_EQ(::sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGUSR2), 1);
  const timespec now{};
  EXPECT_EQ(::sigtimedwait(&usr2, nullptr, &now), SIGUSR2);
  ASSERT_EQ(::pthread_sigmask(SIG_UNBLOCK, &usr2, nullptr), 0);
  clearTerminationSignal();
}

}  // namespace
}  // namespace peltaro
