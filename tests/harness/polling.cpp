/*
 * Polls in the calling thread against a steady clock, testing the deadline only after a failed
 * check, so a sleep can overrun it by about one interval.
 */
#include "tests/harness/polling.h"

#include <thread>

namespace peltaro::harness {

bool pollUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(interval);
  }
  return true;
}

}  // namespace peltaro::harness
