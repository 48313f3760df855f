#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/harness/recorded_command.h"
#include "tests/harness/screen.h"
#include "tests/harness/temp_dir.h"

namespace peltaro::harness {

/// How long a wait lasts unless the test says otherwise.
inline constexpr std::chrono::milliseconds kDefaultTimeout{5000};

/// What to run in the terminal and in which surroundings.
struct TmuxOptions {
  std::string command{};                     ///< a POSIX shell command line
  std::filesystem::path workingDirectory{};  ///< empty: the test's own current directory
  std::vector<std::pair<std::string, std::string>>
      environment{};                    ///< variables set for the command
  std::string term = "xterm-256color";  ///< TERM for the command
  int rows = kScreenRows;
  int columns = kScreenColumns;
  /// A client shows the session in a terminal of rows x columns, as an
  /// operator's tmux does: its status line takes the last row, and the pane
  /// has one row fewer. Without one the session is detached, its pane the
  /// whole size.
  bool statusLine = false;
};

class PtySession;

/// A detached tmux session on a private server, running one shell command in
/// a terminal of the given size. The pane stays open after the command ends,
/// so its last screen can still be read; the server goes with the object.
class TmuxTerminal {
 public:
  /// Why tmux cannot be used here, or nothing when it can.
  static std::optional<std::string> unavailableReason();

  /// Starts the session; throws std::runtime_error when tmux refuses.
  explicit TmuxTerminal(TmuxOptions options);
  ~TmuxTerminal();
  TmuxTerminal(const TmuxTerminal&) = delete;
  TmuxTerminal& operator=(const TmuxTerminal&) = delete;

  /// Presses keys by their tmux names: "Left", "C-Left", "IC", "BTab", "F5", "Escape", "Enter".
  template <typename... Names>
  void sendKeys(const Names&... names) {
    sendKeyNames({std::string(names)...});
  }
  void sendKeyNames(const std::vector<std::string>& names);
  /// Types the text as it stands, no key names.
  void sendText(std::string_view text);
  /// Feeds these raw bytes to the command, e.g. "\x1b[[A".
  void sendHex(std::string_view bytes);

  /// The pane's cells, colours and cursor, all read at one moment.
  Screen capture() const;
  /// The cursor alone.
  CursorState cursor() const;

  /// Polls the pane until some row holds `text`; on timeout the failure shows the screen.
  ::testing::AssertionResult waitFor(std::string_view text,
                                     std::chrono::milliseconds timeout = kDefaultTimeout) const;
  /// Polls the pane until `ready` holds for a capture.
  ::testing::AssertionResult waitFor(const std::function<bool(const Screen&)>& ready,
                                     std::chrono::milliseconds timeout = kDefaultTimeout) const;
  /// Waits until the command has ended and its exit code and terminal modes are recorded.
  ::testing::AssertionResult waitForExit(std::chrono::milliseconds timeout = kDefaultTimeout) const;
  /// Whether the command has ended (its records are then readable).
  bool exited() const;

  /// The command's exit code (128 + n after signal n); throws when it has not ended.
  int exitCode() const;
  /// `stty -g` of the terminal just before the command started; waits for it briefly.
  std::string sttyBefore() const;
  /// `stty -g` of the terminal just after the command ended; throws when it has not ended.
  std::string sttyAfter() const;

  /// Ends the server, and with it the terminal, as closing a window would;
  /// what runs in it hears its terminal go away.
  void close();

 private:
  std::string tmux(const std::vector<std::string>& arguments) const;
  std::vector<std::string> tmuxCommand(const std::vector<std::string>& arguments) const;
  int paneRows() const { return options_.statusLine ? options_.rows - 1 : options_.rows; }

  TmuxOptions options_;
  TempDir files_;  // the server's socket, the start script and the records of the run
  RecordedCommand command_;
  std::filesystem::path socket_;
  std::unique_ptr<PtySession> client_;  // the terminal a status line is shown in
};

}  // namespace peltaro::harness

/// Skips the current test, with the reason, when tmux cannot be used (or
/// fails it where terminals are required).
#define PELTARO_SKIP_WITHOUT_TMUX()                                            \
  do {                                                                         \
    if (auto reason = ::peltaro::harness::TmuxTerminal::unavailableReason()) { \
      PELTARO_SKIP_FOR(*reason);                                               \
    }                                                                          \
  } while (false)
