#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace peltaro::harness {

/// The locale a terminal's command runs in unless its test sets LC_ALL:
/// UTF-8, which glibc always has.
inline constexpr std::string_view kTestLocale = "C.UTF-8";

/// What a terminal emulator runs, and in which surroundings.
struct RecordedCommandOptions {
  std::string command{};                     ///< a POSIX shell command line
  std::filesystem::path workingDirectory{};  ///< empty: the test's own current directory
  std::vector<std::pair<std::string, std::string>> environment{};  ///< set for the command
  std::string term{};                                              ///< TERM for the command
};

/// A start script for a terminal emulator: it runs the command in the given
/// directory and environment, records `stty -g` before and after it and its
/// exit code, each record written whole, then keeps the terminal open a while
/// so that its last screen can still be read.
class RecordedCommand {
 public:
  /// Writes the script into `directory`, where the records appear too.
  RecordedCommand(const RecordedCommandOptions& options, std::filesystem::path directory);

  /// The script, to be run with /bin/sh.
  const std::filesystem::path& script() const { return script_; }
  /// Whether the command has ended (its records are then readable).
  bool exited() const;
  /// Waits until the command has ended; false when the timeout passes first.
  bool waitForExit(std::chrono::milliseconds timeout) const;
  /// The exit code (128 + n after signal n); throws when it has not ended.
  int exitCode() const;
  /// `stty -g` just before the command; waits for it briefly.
  std::string sttyBefore() const;
  /// `stty -g` just after the command; throws when it has not ended.
  std::string sttyAfter() const;

 private:
  std::filesystem::path directory_;
  std::filesystem::path script_;
};

/// Whether a test that cannot run here must fail rather than skip: CI sets
/// PELTARO_REQUIRE_TERMINALS, since it installs every terminal the tests use.
bool terminalsRequired();

}  // namespace peltaro::harness

/// Skips the current test with `reason`, or fails it where terminals are required.
#define PELTARO_SKIP_FOR(reason)                                   \
  do {                                                             \
    if (::peltaro::harness::terminalsRequired()) {                 \
      FAIL() << (reason) << " (PELTARO_REQUIRE_TERMINALS is set)"; \
    }                                                              \
    GTEST_SKIP() << (reason);                                      \
  } while (false)
