#include "tests/harness/screen_terminal.h"

#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <system_error>

#include "tests/harness/polling.h"
#include "tests/harness/run_command.h"

namespace peltaro::harness {
namespace {

constexpr std::chrono::milliseconds kCopyTimeout{10000};
constexpr std::chrono::milliseconds kCopyPollInterval{10};

RecordedCommandOptions withDefaultTerm(RecordedCommandOptions options, std::string_view term) {
  if (options.term.empty()) options.term = term;
  return options;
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

ScreenTerminal::ScreenTerminal(RecordedCommandOptions options)
    : TextTerminal(withDefaultTerm(std::move(options), "screen")) {
  static std::atomic<int> sessions{0};
  session_ = "peltaro" + std::to_string(::getpid()) + "-" + std::to_string(sessions++);
  std::filesystem::create_directory(files() / "sockets");
  // screen refuses a socket directory that others can enter.
  std::filesystem::permissions(files() / "sockets", std::filesystem::perms::owner_all);
  writeFile(files() / "screenrc", "startup_message off\nvbell off\n");
  client_ = std::make_unique<PtySession>(PtyOptions{
      .argv = {"screen", "-U", "-S", session_, "-c", (files() / "screenrc").string(), "/bin/sh",
               command().script().string()},
      .environment = {{"SCREENDIR", (files() / "sockets").string()}, {"LANG", "C.UTF-8"}},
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
      "env", "SCREENDIR=" + (files() / "sockets").string(), "screen", "-S", session_, "-X"};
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
  const std::filesystem::path file = files() / ("hardcopy-" + std::to_string(copies++));
  // The server writes the copy when it gets to the command; wait for it.
  try {
    screenCommand({"hardcopy", file.string()});
  } catch (const std::runtime_error&) {
    return {};  // not started yet, or already gone
  }
  if (!pollUntil([&] { return std::filesystem::exists(file); }, kCopyTimeout, kCopyPollInterval)) {
    return {};
  }
  const std::string text = readFile(file);
  std::filesystem::remove(file);
  return splitRows(text, " ");
}

}  // namespace peltaro::harness
