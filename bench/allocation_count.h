#pragma once

#include <cstdint>

#include "bench/guest_fixture.h"

namespace peltaro::bench {

/// How often operator new has been called in this process so far; the
/// bench replaces the global allocation functions to count them.
std::uint64_t allocationsSoFar();

/// The allocations of one whole update run made in this process, on an
/// in-memory console, over `fixture`. Throws std::runtime_error when the run
/// does not reset the guest.
std::uint64_t allocationsOfUpdateRun(const GuestFixture& fixture);

}  // namespace peltaro::bench
