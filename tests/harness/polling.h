#pragma once

#include <chrono>
#include <functional>

namespace peltaro::harness {

/// Asks `ready` every `interval` until it holds or `timeout` has passed; asks
/// at least once, and tells whether it held.
bool pollUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval);

}  // namespace peltaro::harness
