#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/harness/screen.h"

namespace peltaro::harness {

/// What to run on the pseudo-terminal and how the terminal answers it.
struct PtyOptions {
  std::vector<std::string> argv{};           ///< the program (looked up on PATH) and its arguments
  std::filesystem::path workingDirectory{};  ///< empty: the test's own current directory
  std::vector<std::pair<std::string, std::string>> environment{};  ///< added to the test's own
  std::string term = "xterm-256color";                             ///< TERM for the program
  int rows = kScreenRows;
  int columns = kScreenColumns;
  CursorState reportedCursor{};  ///< the position given in answer to ESC[6n
};

/// How the program ended.
enum class Ending { Exited, Signalled, KilledOnTimeout };

/// The ending and its number: the exit code, or the signal that ended it.
struct ExitStatus {
  Ending ending = Ending::Exited;
  int code = 0;

  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

/// The DA reply sent for ESC[c: a VT100 with advanced video.
inline constexpr std::string_view kDeviceAttributesReply = "\x1b[?1;2c";

/// A program on its own pseudo-terminal, as the session leader with the
/// terminal as its controlling terminal. Every byte it sends is recorded; the
/// cursor-position and device-attribute queries are answered as they arrive,
/// so a program that asks at start-up does not stall.
class PtySession {
 public:
  /// Starts the program; throws std::system_error when it cannot be started.
  explicit PtySession(PtyOptions options);
  /// Kills the program if it still runs.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  /// Types these bytes at the terminal.
  void write(std::string_view bytes);
  /// Closes the terminal's side of the pseudo-terminal under the program, as
  /// a terminal window closed or a connection dropped would; nothing more is
  /// recorded or answered after it.
  void hangUp();
  /// Every byte the program has sent so far.
  std::string output() const;
  /// Waits until the output holds `text`; on timeout the failure shows the output.
  ::testing::AssertionResult waitForOutput(std::string_view text,
                                           std::chrono::milliseconds timeout) const;
  /// Waits for the program to end, killing it when the timeout passes; once it
  /// has ended, output() holds everything it sent.
  ExitStatus waitForExit(std::chrono::milliseconds timeout);

  /// Waits until the program sleeps waiting for input and everything it has
  /// sent is in output(): nothing left unread on the terminal, and the reader
  /// back in its wait. On timeout the failure shows the output.
  ::testing::AssertionResult waitUntilQuiet(std::chrono::milliseconds timeout) const;

  int cursorReportsSent() const;
  int attributeRepliesSent() const;

 private:
  void readLoop();
  void stopReading();
  std::string takeReplies();  // with mutex_ held
  void writeAll(std::string_view bytes);

  PtyOptions options_;
  int master_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  ExitStatus status_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::string output_;
  std::size_t scanned_ = 0;  // queries that start before this offset are answered
  bool closed_ = false;      // the program's side of the terminal is closed
  bool waiting_ = false;     // the reader waits for output, all it read recorded
  int cursorReports_ = 0;
  int attributeReplies_ = 0;
  std::mutex writeMutex_;
  std::thread reader_;
};

}  // namespace peltaro::harness
