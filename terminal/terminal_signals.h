#pragma once

// The terminal's signal handlers and the one part of the terminal's state
// they may touch. Internal to the terminal (terminal.cpp). The handlers call
// only what signal_safe_io.h offers and the termination record.

#include <termios.h>

#include <array>
#include <csignal>
#include <cstddef>

namespace peltaro {

/// Bytes a signal handler writes to the terminal's wake-up pipe.
inline constexpr char kWakeEnd = 'E';
inline constexpr char kWakeRepaint = 'R';

/// What the signal handlers need of the terminal, filled in before they are
/// installed. Handlers read it and change only `rawActive`, with
/// async-signal-safe calls alone; the terminal owns it.
struct SignalSafeTerminalState {
  int fd = -1;                       ///< the terminal
  termios saved{};                   ///< its settings as found
  termios raw{};                     ///< its settings in raw mode
  std::array<char, 64> exitBytes{};  ///< what gives it back its rendition and cursor
  std::size_t exitLength = 0;
  int wakeWrite = -1;                         ///< the wake-up pipe's writing end, non-blocking
  volatile std::sig_atomic_t rawActive = 0;   ///< raw mode is on and must be undone
  volatile std::sig_atomic_t updateOpen = 0;  ///< a synchronized update is being written
};

/// Sends the exit bytes and the saved settings, if raw mode is on, ending
/// first a synchronized update that is being written; safe in a signal
/// handler.
void giveTerminalBack(SignalSafeTerminalState& state);

/// The handlers, installed for the lifetime of this object over `state`;
/// there is at most one at a time. Ending signals (TERM, HUP, INT, QUIT and
/// every other whose default action ends the process, but PIPE) are
/// recorded as the termination signal and wake the terminal; crash signals
/// give the terminal back and take their default action; TSTP gives it back
/// and stops; CONT and WINCH ask for a repaint. A signal the parent set to
/// be ignored stays ignored, crashes and repaints aside.
class TerminalSignals {
 public:
  explicit TerminalSignals(SignalSafeTerminalState& state);
  /// Puts back the actions the handlers replaced.
  ~TerminalSignals();
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

 private:
  void install(int signal, void (*handler)(int), int flags, bool keepIgnored);

  std::array<struct sigaction, NSIG> oldActions_{};
  std::array<bool, NSIG> installed_{};
};

}  // namespace peltaro
