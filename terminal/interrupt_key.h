#pragma once

#include <csignal>

namespace peltaro {

/// What a wait for input on a terminal in its own line editing ended with.
enum class LineWait {
  Input,         ///< the descriptor has bytes or its end to read
  InterruptKey,  ///< the terminal's interrupt key (Ctrl-C) was pressed
  Signal,        ///< a termination signal is recorded (platform/termination.h)
};

/// A terminal left in its own line editing (one that gets plain lines) keeps
/// its signal keys, so Ctrl-C reaches the program as the INT the terminal
/// sends to its foreground. For this object's lifetime that INT is caught and
/// read as the key it is on every other terminal: a wait for input ends with
/// it. An INT that a process sends (kill) is recorded as the termination
/// signal instead. An INT the parent ignored stays ignored. At most one at a
/// time.
class InterruptKey {
 public:
  InterruptKey();
  /// Puts back the action it replaced.
  ~InterruptKey();
  InterruptKey(const InterruptKey&) = delete;
  InterruptKey& operator=(const InterruptKey&) = delete;

  /// Waits until `descriptor` has input, the key is pressed (each press is
  /// reported once) or a termination signal is recorded.
  LineWait waitForInput(int descriptor);

 private:
  int wakeRead_ = -1;
  struct sigaction replaced_ {};
  bool installed_ = false;
};

}  // namespace peltaro
