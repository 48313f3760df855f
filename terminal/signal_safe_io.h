#pragma once

// What the terminal's signal handlers may call. Everything here makes only
// async-signal-safe system calls (write, poll, tcsetattr) and touches no
// allocator, lock or global but errno: a handler may interrupt the program
// anywhere, inside malloc or a stream included. Keep it so: a change here
// that allocates, formats or takes a lock can deadlock or corrupt the
// program on a signal, and no test would see it every time.

#include <termios.h>

#include <string_view>

namespace peltaro::signal_safe {

/// Writes all of `bytes` to `descriptor`, retrying EINTR and waiting out
/// EAGAIN; stops at any other error. Async-signal-safe.
void writeAll(int descriptor, std::string_view bytes);

/// Sets the terminal `descriptor` to `settings` at once (TCSANOW), retrying
/// EINTR. Async-signal-safe.
void setTerminalModes(int descriptor, const termios& settings);

}  // namespace peltaro::signal_safe
