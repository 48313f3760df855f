#include "tests/harness/screen_terminal.h"

#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "tests/harness/run_command.h"

namespace peltaro::harness {
namespace {

constexpr std::chrono::milliseconds kPollInterval{50};

std::string joinedRows(const std::vector<std::string>& rows) {
  std::string text;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    text += (i < 9 ? " " : "") + std::to_string(i + 1) + "|" + rows[i] + "\n";
  }
  return text;
}

// `stuff` reads ^X as Ctrl-X and backslash escapes; everything else passes.
std::string stuffable(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == '^' || c == '\\') text += '\\';
    text += c;
  }
  return text;
}

}  // namespace

std::optional<std::string> ScreenTerminal::unavailableReason() {
  static const std::optional<std::string> reason = []() -> std::optional<std::string> {
    try {
      // screen -v exits with 1 even when it works; its output tells.
      const CommandResult version = runCommand({"screen", "-v"});
      if (version.output.find("Screen version") == std::string::npos) {
        return "screen -v says no version: " + version.output + version.errors;
      }
      return std::nullopt;
    } catch (const std::system_error& error) {
      return std::string("GNU screen cannot be run (apt-get install screen): ") + error.what();
    }
  }();
  return reason;
}

ScreenTerminal::ScreenTerminal(RecordedCommandOptions options) {
  static std::atomic<int> sessions{0};
  session_ = "peltaro" + std::to_string(::getpid()) + "-" + std::to_string(sessions++);
  if (options.term.empty()) options.term = "screen";
  command_ = std::make_unique<RecordedCommand>(options, files_.path());
  std::filesystem::create_directory(files_ / "sockets");
  // screen refuses a socket directory that others can enter.
  std::filesystem::permissions(files_ / "sockets", std::filesystem::perms::owner_all);
  writeFile(files_ / "screenrc", "startup_message off\nvbell off\n");
  client_ = std::make_unique<PtySession>(
      PtyOptions{.argv = {"screen", "-U", "-S", session_, "-c", (files_ / "screenrc").string(),
                          "/bin/sh", command_->script().string()},
                 .environment = {{"SCREENDIR", (files_ / "sockets").string()}, {"LANG", "C.UTF-8"}},
                 .term = "xterm-256color"});
}

ScreenTerminal::~ScreenTerminal() {
  try {
    screenCommand({"quit"});
  } catch (...) {
    // The session may be gone already; the client goes with its terminal.
  }
}

std::string ScreenTerminal::screenCommand(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv = {
      "env", "SCREENDIR=" + (files_ / "sockets").string(), "screen", "-S", session_, "-X"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const CommandResult result = runCommand(argv);
  if (result.exitCode != 0) {
    throw std::runtime_error("screen -X " + arguments.front() + " failed: " + result.output +
                             result.errors);
  }
  return result.output;
}

void ScreenTerminal::type(std::string_view bytes) { screenCommand({"stuff", stuffable(bytes)}); }

std::vector<std::string> ScreenTerminal::rows() const {
  static std::atomic<int> copies{0};
  const std::filesystem::path file = files_ / ("hardcopy-" + std::to_string(copies++));
  // The server writes the copy when it gets to the command; wait for it.
  try {
    screenCommand({"hardcopy", file.string()});
  } catch (const std::runtime_error&) {
    return {};  // not started yet, or already gone
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::vector<std::string> rows;
  if (!std::filesystem::exists(file)) return rows;
  const std::string text = readFile(file);
  std::filesystem::remove(file);
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string row = text.substr(start, end - start);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rows.push_back(row);
    start = end + 1;
  }
  return rows;
}

::testing::AssertionResult ScreenTerminal::waitFor(std::string_view text,
                                                   std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::vector<std::string> now = rows();
    for (const std::string& row : now) {
      if (row.find(text) != std::string::npos) return ::testing::AssertionSuccess();
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return ::testing::AssertionFailure()
             << "\"" << text << "\" not seen within " << timeout.count() << " ms; the window:\n"
             << joinedRows(now);
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

::testing::AssertionResult ScreenTerminal::waitForExit(std::chrono::milliseconds timeout) const {
  if (command_->waitForExit(timeout)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the command did not end within " << timeout.count() << " ms; the window:\n"
         << joinedRows(rows());
}

}  // namespace peltaro::harness
