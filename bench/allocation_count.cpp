#include "bench/allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "testing/program_fixture.h"

namespace {

// Atomic because any thread may allocate. Relaxed order is enough, since no other data depends on
// the counter.
std::atomic<std::uint64_t> allocations{0};

void* allocate(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failure, so an empty request takes one
  // byte.
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // Size 100 at alignment 64 gives 163 / 64 * 64 = 128; size 0 gives 0 and is raised to one
  // alignment below.
  const auto bytes = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (size + bytes - 1) / bytes * bytes;
  if (void* block = std::aligned_alloc(bytes, rounded == 0 ? bytes : rounded)) return block;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The nothrow form must report failure as null, so the exception of the helper ends here.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateAligned(size, alignment);
}
// Blocks of malloc and aligned_alloc are both released by free, so the forms of delete need no
// distinction.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }

namespace peltaro::bench {

std::uint64_t allocationsSoFar() { return allocations.load(std::memory_order_relaxed); }

std::uint64_t allocationsOfUpdateRun(const GuestFixture& fixture) {
  // The guest is spoiled first, so that the check after the run can tell a real reset from an old
  // one.
  fixture.spoilGuest();
  const harness::CurrentDirectory inside(fixture.directory());
  testing::ProgramRun run(/*outputIsConsole=*/false, /*inputIsConsole=*/false);
  // Read after the fixture and console are set up and again before the check, so that only the run
  // itself is counted.
  const std::uint64_t before = allocationsSoFar();
  run.run("");
  const std::uint64_t count = allocationsSoFar() - before;
  fixture.requireGuestReset("the in-process update run");
  return count;
}

}  // namespace peltaro::bench
