/*
 * Drives a tmux server of its own by running the tmux program once per request. The constructor
 * starts the recorded command in a session, directly or through a client in a pseudo-terminal.
 * Typing and reading then go through tmux(), which turns a non-zero exit into an exception, and
 * tmuxCommand(), which puts the same socket into each call so that it reaches the same server. The
 * waits on the screen poll capture(), while exit state and terminal modes come from the recorded
 * command, not from tmux.
 */
#include "tests/harness/tmux_terminal.h"

#include <sstream>
#include <stdexcept>
#include <system_error>

#include "tests/harness/polling.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/run_command.h"

namespace peltaro::harness {
namespace {

constexpr const char* kSession = "peltaro";
constexpr std::chrono::milliseconds kPollInterval{20};
constexpr const char* kSocketFile = "socket";

}  // namespace

std::optional<std::string> TmuxTerminal::unavailableReason() {
  // A function-local static, so tmux is probed once per process and later calls reuse the answer.
  static const std::optional<std::string> reason = []() -> std::optional<std::string> {
    try {
      CommandResult version = runCommand({"tmux", "-V"});
      if (version.exitCode != 0) return "tmux -V failed: " + version.errors;
      return std::nullopt;
    } catch (const std::system_error& error) {
      return std::string("tmux cannot be run: ") + error.what();
    }
  }();
  return reason;
}

// The initialisers rely on the declaration order in the class: options_ is filled before command_
// reads it, and files_ exists before command_ and socket_ take paths in it.
TmuxTerminal::TmuxTerminal(TmuxOptions options)
    : options_(std::move(options)),
      command_({.command = options_.command,
                .workingDirectory = options_.workingDirectory,
                .environment = options_.environment,
                .term = options_.term},
               files_.path()),
      socket_(files_ / kSocketFile) {
  // tmux passes this string to a shell, hence the quoting; exec puts the script in that shell's
  // place.
  const std::string start = "exec /bin/sh " + shellQuote(command_.script().string());
  if (!options_.statusLine) {
    tmux({"new-session", "-d", "-s", kSession, "-x", std::to_string(options_.columns), "-y",
          std::to_string(options_.rows), start});
    return;
  }
  PtyOptions client;
  // Without -d, new-session attaches and keeps running, so it gets a pseudo-terminal instead of
  // going through tmux(). The session takes its size from that terminal, so no -x or -y is given.
  client.argv = tmuxCommand({"new-session", "-s", kSession, start});
  client.rows = options_.rows;
  client.columns = options_.columns;
  client_ = std::make_unique<PtySession>(client);
  // The client starts the server in its own time, and a key or capture sent earlier would find no
  // session. A failing has-session is expected here, so runCommand is used rather than tmux(),
  // which would throw.
  const bool started = pollUntil(
      [&] {
        return runCommand(tmuxCommand({"has-session", "-t", kSession})).exitCode == 0;
      },
      kDefaultTimeout, kPollInterval);
  if (!started) throw std::runtime_error("tmux started no session for its client");
}

TmuxTerminal::~TmuxTerminal() {
  try {
    // Throws when close() has already ended the server; an exception leaving a destructor would
    // end the test program.
    tmux({"kill-server"});
  } catch (...) {
    // The server may already be gone; the socket goes with the directory.
  }
  // Its server gone, the client ends of itself; the session's destructor
  // kills it otherwise.
  if (client_) (void)client_->waitForExit(kDefaultTimeout);
}

void TmuxTerminal::close() { tmux({"kill-server"}); }

// The options stand before the arguments because tmux reads them only ahead of its command name.
// The empty configuration keeps the user's own settings out.
std::vector<std::string> TmuxTerminal::tmuxCommand(
    const std::vector<std::string>& arguments) const {
  // -u: the pane holds UTF-8 glyphs whatever the test's locale says.
  std::vector<std::string> argv = {"tmux", "-u", "-f", "/dev/null", "-S", socket_.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

std::string TmuxTerminal::tmux(const std::vector<std::string>& arguments) const {
  CommandResult result = runCommand(tmuxCommand(arguments));
  if (result.exitCode != 0) {
    std::string command;
    for (const std::string& argument : arguments) command += " " + argument;
    throw std::runtime_error("tmux" + command + " failed: " + result.errors);
  }
  return result.output;
}

void TmuxTerminal::sendKeyNames(const std::vector<std::string>& names) {
  std::vector<std::string> arguments = {"send-keys", "-t", kSession};
  arguments.insert(arguments.end(), names.begin(), names.end());
  tmux(arguments);
}

void TmuxTerminal::sendText(std::string_view text) {
  // -l turns off key name lookup, so "Enter" is typed as five letters; -- lets the text begin with
  // a dash.
  tmux({"send-keys", "-t", kSession, "-l", "--", std::string(text)});
}

void TmuxTerminal::sendHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::vector<std::string> arguments = {"send-keys", "-t", kSession, "-H"};
  for (char c : bytes) {
    // Where char is signed, a byte from 0x80 up would be negative and index before the digits.
    // Byte 0x1b gives digits 1 and 11, the argument "1b".
    auto byte = static_cast<unsigned char>(c);
    arguments.push_back({kDigits[byte >> 4], kDigits[byte & 15]});
  }
  tmux(arguments);
}

Screen TmuxTerminal::capture() const {
  // One tmux call for both, so the cursor belongs to the cells it comes with.
  std::string output =
      tmux({"capture-pane", "-p", "-e", "-N", "-t", kSession, ";", "display-message", "-p", "-t",
            kSession, "#{cursor_x} #{cursor_y} #{cursor_flag}"});
  output = withoutLineEnd(std::move(output));
  // With the final line end gone, the last newline is the one before the cursor line: "ab\ncd\n3 1
  // 1" splits into the cells "ab\ncd" and the cursor "3 1 1".
  std::size_t lastLine = output.rfind('\n');
  std::string cursorLine = output.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
  Screen screen =
      parseCapture(std::string_view(output).substr(0, lastLine == std::string::npos ? 0 : lastLine),
                   paneRows(), options_.columns);
  std::istringstream fields(cursorLine);
  int x = 0;
  int y = 0;
  int visible = 0;
  if (!(fields >> x >> y >> visible)) {
    throw std::runtime_error("tmux gave no cursor: " + cursorLine);
  }
  // tmux counts from 0 and gives the column first; the screen counts from 1 with the row first, so
  // "3 1 1" becomes row 2, column 4, visible.
  screen.cursor = {y + 1, x + 1, visible != 0};
  return screen;
}

CursorState TmuxTerminal::cursor() const { return capture().cursor; }

::testing::AssertionResult TmuxTerminal::waitFor(std::string_view text,
                                                 std::chrono::milliseconds timeout) const {
  ::testing::AssertionResult result =
      waitFor([text](const Screen& screen) { return screen.contains(text); }, timeout);
  if (!result) return ::testing::AssertionFailure() << "\"" << text << "\" " << result.message();
  return result;
}

::testing::AssertionResult TmuxTerminal::waitFor(const std::function<bool(const Screen&)>& ready,
                                                 std::chrono::milliseconds timeout) const {
  // Kept outside the poll so that a failure shows the last screen tested, not a newer one.
  Screen screen;
  if (pollUntil(
          [&] {
            screen = capture();
            return ready(screen);
          },
          timeout, kPollInterval)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "not seen within " << timeout.count() << " ms; the screen:\n"
         << screen.dump();
}

bool TmuxTerminal::exited() const { return command_.exited(); }

::testing::AssertionResult TmuxTerminal::waitForExit(std::chrono::milliseconds timeout) const {
  if (command_.waitForExit(timeout)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the command did not end within " << timeout.count() << " ms; the screen:\n"
         << capture().dump();
}

int TmuxTerminal::exitCode() const { return command_.exitCode(); }

std::string TmuxTerminal::sttyBefore() const { return command_.sttyBefore(); }

std::string TmuxTerminal::sttyAfter() const { return command_.sttyAfter(); }

}  // namespace peltaro::harness
