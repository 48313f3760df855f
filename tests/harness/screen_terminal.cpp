#include "tests/harness/screen_terminal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

#include "tests/harness/polling.h"
#include "tests/harness/run_command.h"

namespace peltaro::harness {
namespace {

constexpr std::chrono::milliseconds kCopyTimeout{10000};
constexpr std::chrono::milliseconds kCopyPollInterval{10};
constexpr std::chrono::milliseconds kProbeTimeout{5000};
constexpr std::chrono::milliseconds kServerEndTimeout{2000};

// The process id of the session's server, from its socket's name
// ("PID.NAME"); -1 when there is no socket.
pid_t serverOf(const std::filesystem::path& sockets, const std::string& session) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(sockets, ignored)) {
    const std::string name = entry.path().filename().string();
    const auto dot = name.find('.');
    if (dot != std::string::npos && name.substr(dot + 1) == session) {
      return static_cast<pid_t>(std::stol(name.substr(0, dot)));
    }
  }
  return -1;
}

// Whether `pid` still runs: a zombie that its parent (the client) has not
// reaped yet has ended.
bool isRunning(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto end = text.rfind(')');
  return end != std::string::npos && end + 2 < text.size() && text[end + 2] != 'Z';
}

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
    } catch (const std::system_error& error) {
      return std::string("GNU screen cannot be run (apt-get install screen): ") + error.what();
    }
    // As an ordinary user, an attached session here may take `screen -X`
    // commands and yet write no hardcopy. Its server says so when asked,
    // which tells at once; otherwise try it the way the tests use it.
    if (::geteuid() == 0) return std::nullopt;
    try {
      ScreenTerminal probe(RecordedCommandOptions{.command = "echo peltaro-probe; sleep 10"});
      if (auto refusal = probe.commandRefusal()) {
        return "GNU screen's window cannot be read back here (user id " +
               std::to_string(::geteuid()) + "): the server refuses its commands: " + *refusal;
      }
      if (!probe.waitFor("peltaro-probe", kProbeTimeout)) {
        return "GNU screen's window cannot be read back here (user id " +
               std::to_string(::geteuid()) + "): `screen -X hardcopy` writes nothing";
      }
    } catch (const std::exception& error) {
      return std::string("GNU screen cannot be driven here: ") + error.what();
    }
    return std::nullopt;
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
  const pid_t server = serverOf(files() / "sockets", session_);
  try {
    if (!refusesCommands_) screenCommand({"quit"});
  } catch (...) {
    // The session may be gone already, or refuse commands; see below.
  }
  // A server that did not take the quit is ended by its process id; its
  // window's programs then see their terminal go away. The client goes with
  // its own terminal.
  if (server > 0 && (refusesCommands_ || !pollUntil([&] { return !isRunning(server); },
                                                    kServerEndTimeout, kCopyPollInterval))) {
    ::kill(server, SIGTERM);
    if (!pollUntil([&] { return !isRunning(server); }, kServerEndTimeout, kCopyPollInterval)) {
      ::kill(server, SIGKILL);
    }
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

std::optional<std::string> ScreenTerminal::commandRefusal() {
  // Asked before its server is up, screen finds no session to answer for.
  if (!pollUntil([&] { return serverOf(files() / "sockets", session_) > 0; }, kProbeTimeout,
                 kCopyPollInterval)) {
    return std::nullopt;
  }
  const CommandResult answer = runCommand({"env", "SCREENDIR=" + (files() / "sockets").string(),
                                           "screen", "-S", session_, "-Q", "info"});
  const std::string text = answer.output + answer.errors;
  if (text.find("permission denied") == std::string::npos) return std::nullopt;
  refusesCommands_ = true;
  return text.substr(0, text.find('\n'));
}

void ScreenTerminal::type(std::string_view bytes) { screenCommand({"stuff", stuffable(bytes)}); }

std::vector<std::string> ScreenTerminal::rows() const {
  static std::atomic<int> copies{0};
  const std::string name = "hardcopy-" + std::to_string(copies++);
  const std::filesystem::path file = files() / name;
  const std::filesystem::path marker = files() / (name + "-written");
  // The server takes the commands in turn, each when it gets to it, and a
  // copy's file exists before its text is in it. The marker's copy is begun
  // only once the first copy is written whole.
  try {
    screenCommand({"hardcopy", file.string()});
    screenCommand({"hardcopy", marker.string()});
  } catch (const std::runtime_error&) {
    return {};  // not started yet, or already gone
  }
  if (!pollUntil([&] { return std::filesystem::exists(marker); }, kCopyTimeout,
                 kCopyPollInterval)) {
    return {};
  }
  const std::string text = readFile(file);
  std::filesystem::remove(file);
  std::filesystem::remove(marker);
  return splitRows(text, " ");
}

}  // namespace peltaro::harness
