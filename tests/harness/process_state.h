#pragma once

// What /proc tells of a process the tests started: its id as its start shell
// wrote it, whether it runs, sleeps or has ended, the system call it sleeps
// in and the processor time it has used.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace peltaro::harness {

/// The first line of `file` once another process has written it whole (a
/// line end after it); throws std::runtime_error when none came in `timeout`.
std::string firstLineOf(const std::filesystem::path& file, std::chrono::milliseconds timeout);

/// The process id a start shell wrote to `file` (`echo $$ > file`), as firstLineOf.
pid_t processIdIn(const std::filesystem::path& file, std::chrono::milliseconds timeout);

/// The state letter of a process or thread (R, S, T, Z ...); '?' once it is gone.
char processState(pid_t pid);

/// Whether `pid` has ended: gone, or a zombie its parent has not reaped.
bool hasEnded(pid_t pid);

/// Polls until `pid` is in `state`.
::testing::AssertionResult waitForState(pid_t pid, char state, std::chrono::milliseconds timeout);

/// The system call a process or thread sleeps in, by its number in
/// <sys/syscall.h>; nothing while it runs or once it is gone.
std::optional<long> sleepingIn(pid_t pid);

/// Whether `pid` sleeps waiting for input: in a read or a wait for descriptors.
bool waitsForInput(pid_t pid);

/// Polls until `pid`, running `program` (not the shell that execs it), sleeps
/// waiting for input.
::testing::AssertionResult waitForInputWait(pid_t pid, const std::filesystem::path& program,
                                            std::chrono::milliseconds timeout);

/// The processor time, user and system, that `pid` has used so far; nothing
/// once it is gone (a zombie still tells).
std::optional<std::chrono::milliseconds> processorTime(pid_t pid);

}  // namespace peltaro::harness
