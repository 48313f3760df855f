#include "tests/harness/xterm_terminal.h"

#include <unistd.h>

#include <stdexcept>

#include "tests/harness/polling.h"
#include "tests/harness/run_command.h"

namespace peltaro::harness {
namespace {

constexpr std::chrono::milliseconds kPollInterval{50};
constexpr std::chrono::seconds kStartTimeout{60};
constexpr const char* kPrintKey = "ctrl+shift+F12";
constexpr int kStartAttempts = 3;
constexpr int kServerAttempts = 5;
constexpr int kFirstDisplay = 100;
constexpr int kDisplayRange = 20000;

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
  // On a busy machine an xterm now and then cannot open its display and
  // ends at once: then another server and another xterm are tried, and the
  // logs of every try are kept for the failure.
  std::string tries;
  for (int attempt = 1; attempt <= kStartAttempts; ++attempt) {
    startServer();
    if (startTerminal()) return;
    tries += "try " + std::to_string(attempt) + ", xterm on " + display_ + ":\n" +
             readFile(files() / "xterm.log") + "Xvfb " +
             (server_.running() ? "still runs" : "has ended") + ":\n" +
             readFile(files() / "xvfb.log");
    xterm_.stop();
    server_.stop();
  }
  throw std::runtime_error("the xterm window never showed:\n" + tries);
}

XtermTerminal::~XtermTerminal() {
  xterm_.stop();
  server_.stop();
}

void XtermTerminal::startServer() {
  // A display number of its own for each try, spread by process id: a server
  // that has just ended elsewhere may still be removing the socket of its
  // number, and a new server there would lose its socket. No reset when the
  // last client leaves: a client that comes and goes between two polls would
  // otherwise have the server start over under the next one connecting.
  static int tries = 0;
  for (int attempt = 0; attempt < kServerAttempts; ++attempt) {
    const int display = kFirstDisplay + (::getpid() * 13 + tries++ * 101) % kDisplayRange;
    const std::filesystem::path readyFile = files() / ("display-" + std::to_string(display));
    // -displayfd: the server writes the number to fd 3 once it takes connections.
    server_ = BackgroundProcess("exec Xvfb :" + std::to_string(display) +
                                    " -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 3>" +
                                    shellQuote(readyFile.string()),
                                files() / "xvfb.log");
    const bool ready = pollUntil(
        [&] {
          if (!server_.running()) return true;
          return std::filesystem::exists(readyFile) &&
                 readFile(readyFile).find('\n') != std::string::npos;
        },
        kStartTimeout, kPollInterval);
    if (ready && server_.running()) {
      display_ = ":" + std::to_string(display);
      return;
    }
    server_.stop();
  }
  throw std::runtime_error("Xvfb did not start: " + readFile(files() / "xvfb.log"));
}

bool XtermTerminal::startTerminal() {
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
  xterm_ = BackgroundProcess(xterm, files() / "xterm.log");

  // Polled until the window shows, or the xterm has ended without one.
  (void)pollUntil(
      [&] {
        window_ = withoutLineEnd(xdotool({"search", "--name", title}));
        return !window_.empty() || !xterm_.running();
      },
      kStartTimeout, kPollInterval);
  if (window_.empty()) return false;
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
  return true;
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
