#include "platform/termination.h"

#include <gtest/gtest.h>

#include <csignal>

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

}  // namespace
}  // namespace peltaro
