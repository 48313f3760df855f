#include "tests/harness/xterm_terminal.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <system_error>

#include "tests/harness/polling.h"
#include "tests/harness/run_command.h"

namespace peltaro::harness {
namespace {

constexpr std::chrono::milliseconds kPollInterval{50};
constexpr std::chrono::seconds kStartTimeout{60};
constexpr const char* kPrintKey = "ctrl+shift+F12";
constexpr int kServerAttempts = 5;
constexpr int kFirstDisplay = 100;
constexpr int kDisplayRange = 20000;

// Starts `command` in the background with its output in `log`; returns its pid.
int startInBackground(const std::string& command, const std::filesystem::path& log) {
  const CommandResult started = runCommand(
      {"sh", "-c", command + " >" + shellQuote(log.string()) + " 2>&1 </dev/null & echo $!"});
  if (started.exitCode != 0) throw std::runtime_error("cannot start " + command);
  return std::stoi(started.output);
}

// Whether the process runs: it exists and has not ended (a process that has
// ended stays a zombie until its new parent reaps it).
bool processRuns(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

}  // namespace

std::optional<std::string> XtermTerminal::unavailableReason() {
  static const std::optional<std::string> reason = []() -> std::optional<std::string> {
    try {
      for (const char* program : {"Xvfb", "xterm", "xdotool"}) {
        const CommandResult found = runCommand({"sh", "-c", std::string("command -v ") + program});
        if (found.exitCode != 0) {
          return std::string(program) + " is not installed (apt-get install xvfb xterm xdotool)";
        }
      }
      return std::nullopt;
    } catch (const std::system_error& error) {
      return std::string("no shell to look for xterm with: ") + error.what();
    }
  }();
  return reason;
}

XtermTerminal::XtermTerminal(RecordedCommandOptions options) : TextTerminal(options) {
  // A constructor that throws gets no destructor: end what was started here.
  try {
    startServer();
    startTerminal();
  } catch (...) {
    stopAll();
    throw;
  }
}

void XtermTerminal::startTerminal() {
  // The print action writes the window's text, no attributes, through a
  // temporary file, so that a reader never sees half a screen.
  const std::string printed = (files() / "printed").string();
  const std::string title = "peltaro-xterm-" + files().path().filename().string();
  const std::vector<std::string> resources = {
      "XTerm*printerCommand: cat > " + printed + ".tmp && mv " + printed + ".tmp " + printed,
      "XTerm*printAttributes: 0",
      std::string("XTerm*VT100.translations: #override Ctrl Shift <Key>F12: print()"),
  };
  std::string xterm =
      "DISPLAY=" + display_ + " exec xterm -geometry 80x25+0+0 -u8 -title " + shellQuote(title);
  for (const std::string& resource : resources) xterm += " -xrm " + shellQuote(resource);
  xterm += " -e /bin/sh " + shellQuote(command().script().string());
  xtermPid_ = startInBackground(xterm, files() / "xterm.log");

  if (!pollUntil(
          [&] {
            window_ = withoutLineEnd(xdotool({"search", "--name", title}));
            return !window_.empty();
          },
          kStartTimeout, kPollInterval)) {
    throw std::runtime_error("the xterm window never showed: " + readFile(files() / "xterm.log"));
  }
  // No window manager runs: the terminal gets the keyboard by being given it,
  // which works only once its window is shown; the pointer goes there too,
  // since without a focus the keys go to the window under it.
  if (!pollUntil(
          [&] {
            xdotool({"mousemove", "--window", window_, "20", "20"});
            xdotool({"windowfocus", "--sync", window_});
            return withoutLineEnd(xdotool({"getwindowfocus"})) == window_;
          },
          kStartTimeout, kPollInterval)) {
    throw std::runtime_error("the xterm window never got the keyboard");
  }
}

XtermTerminal::~XtermTerminal() { stopAll(); }

void XtermTerminal::stopAll() {
  if (xtermPid_ > 0) ::kill(xtermPid_, SIGTERM);
  xtermPid_ = -1;
  stopServer();
}

void XtermTerminal::startServer() {
  // A display number of its own for each try, spread by process id: a server
  // that has just ended elsewhere may still be removing the socket of its
  // number, and a new server there would lose its socket.
  static int tries = 0;
  for (int attempt = 0; attempt < kServerAttempts; ++attempt) {
    const int display = kFirstDisplay + (::getpid() * 13 + tries++ * 101) % kDisplayRange;
    const std::filesystem::path readyFile = files() / ("display-" + std::to_string(display));
    // -displayfd: the server writes the number to fd 3 once it takes connections.
    serverPid_ = startInBackground("Xvfb :" + std::to_string(display) +
                                       " -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>" +
                                       shellQuote(readyFile.string()),
                                   files() / "xvfb.log");
    const bool ready = pollUntil(
        [&] {
          if (!processRuns(serverPid_)) return true;
          return std::filesystem::exists(readyFile) &&
                 readFile(readyFile).find('\n') != std::string::npos;
        },
        kStartTimeout, kPollInterval);
    if (ready && processRuns(serverPid_)) {
      display_ = ":" + std::to_string(display);
      return;
    }
    stopServer();
  }
  throw std::runtime_error("Xvfb did not start: " + readFile(files() / "xvfb.log"));
}

void XtermTerminal::stopServer() {
  if (serverPid_ <= 0) return;
  ::kill(serverPid_, SIGTERM);
  // Wait until it has removed its socket and lock, so that they are gone
  // before another server may take the number.
  (void)pollUntil([&] { return !processRuns(serverPid_); }, std::chrono::seconds(10),
                  kPollInterval);
  serverPid_ = -1;
}

std::string XtermTerminal::xdotool(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv = {"env", "DISPLAY=" + display_, "xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runCommand(argv).output;
}

void XtermTerminal::press(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments = {"key", "--clearmodifiers", "--delay", "30"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  xdotool(arguments);
}

void XtermTerminal::type(std::string_view text) {
  xdotool({"type", "--clearmodifiers", "--delay", "30", std::string(text)});
}

std::vector<std::string> XtermTerminal::rows() const {
  const std::filesystem::path printed = files() / "printed";
  std::filesystem::remove(printed);
  xdotool({"key", kPrintKey});
  if (!pollUntil([&] { return std::filesystem::exists(printed); }, std::chrono::seconds(10),
                 kPollInterval)) {
    return {};
  }
  return splitRows(readFile(printed), " \f\r");
}

}  // namespace peltaro::harness
