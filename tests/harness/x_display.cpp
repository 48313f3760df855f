#include "tests/harness/x_display.h"

#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <utility>

#include "tests/harness/polling.h"
#include "tests/harness/run_command.h"
#include "tests/harness/temp_dir.h"

namespace peltaro::harness {
namespace {

constexpr std::chrono::milliseconds kPollInterval{50};
constexpr std::chrono::seconds kStartTimeout{60};
constexpr int kServerAttempts = 5;
constexpr int kDisplayRange = 20000;

}  // namespace

XDisplay::XDisplay(std::filesystem::path directory, int firstDisplay)
    : directory_(std::move(directory)), firstDisplay_(firstDisplay) {}

XDisplay::~XDisplay() { stop(); }

void XDisplay::start() {
  // A display number of its own for each try, spread by process id: a server
  // that has just ended elsewhere may still be removing the socket of its
  // number, and a new server there would lose its socket. No reset when the
  // last client leaves: a client that comes and goes between two polls would
  // otherwise have the server start over under the next one connecting.
  static int tries = 0;
  for (int attempt = 0; attempt < kServerAttempts; ++attempt) {
    const int display = firstDisplay_ + (::getpid() * 13 + tries++ * 101) % kDisplayRange;
    const std::filesystem::path readyFile = directory_ / ("display-" + std::to_string(display));
    // -displayfd: the server writes the number to fd 3 once it takes connections.
    server_ =
        BackgroundProcess("exec Xvfb :" + std::to_string(display) +
                              " -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 3>" +
                              shellQuote(readyFile.string()),
                          directory_ / "xvfb.log");
    const bool ready = pollUntil(
        [&] {
          if (!server_.running()) return true;
          return std::filesystem::exists(readyFile) &&
                 readFile(readyFile).find('\n') != std::string::npos;
        },
        kStartTimeout, kPollInterval);
    if (ready && server_.running()) {
      name_ = ":" + std::to_string(display);
      return;
    }
    server_.stop();
  }
  throw std::runtime_error("Xvfb did not start: " + log());
}

void XDisplay::stop() { server_.stop(); }

bool XDisplay::running() { return server_.running(); }

std::string XDisplay::log() const { return readFile(directory_ / "xvfb.log"); }

std::string XDisplay::xdotool(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv = {"env", "DISPLAY=" + name_, "xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runCommand(argv).output;
}

void XDisplay::press(const std::vector<std::string>& keys) const {
  std::vector<std::string> arguments = {"key", "--clearmodifiers", "--delay", "30"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  xdotool(arguments);
}

void XDisplay::type(std::string_view text) const {
  xdotool({"type", "--clearmodifiers", "--delay", "30", std::string(text)});
}

std::string XDisplay::waitForWindow(const std::string& title,
                                    const std::function<bool()>& alive) const {
  std::string window;
  (void)pollUntil(
      [&] {
        window = withoutLineEnd(xdotool({"search", "--name", title}));
        // A toolkit may report more than one window; the first is the top one.
        window = window.substr(0, window.find('\n'));
        return !window.empty() || !alive();
      },
      kStartTimeout, kPollInterval);
  return window;
}

bool XDisplay::focus(const std::string& window) const {
  // No window manager runs: a window gets the keyboard by being given it,
  // which works only once it is shown; the pointer goes there too, since
  // without a focus the keys go to the window under it.
  return pollUntil(
      [&] {
        xdotool({"mousemove", "--window", window, "20", "20"});
        xdotool({"windowfocus", "--sync", window});
        return withoutLineEnd(xdotool({"getwindowfocus"})) == window;
      },
      kStartTimeout, kPollInterval);
}

}  // namespace peltaro::harness

namespace peltaro::harness {

XDisplay::Geometry XDisplay::geometry(const std::string& window) const {
  // --shell prints one NAME=value line per figure.
  const std::string shell = xdotool({"getwindowgeometry", "--shell", window});
  const auto value = [&](const std::string& name) {
    const std::size_t at = shell.find(name + "=");
    return at == std::string::npos ? 0 : std::stoi(shell.substr(at + name.size() + 1));
  };
  return {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
}

std::optional<std::uint32_t> XDisplay::pixel(int x, int y) const {
  const CommandResult shot =
      runCommand({"import", "-display", name_, "-window", "root", "-crop",
                  "1x1+" + std::to_string(x) + "+" + std::to_string(y), "-depth", "8", "rgb:-"});
  if (shot.exitCode != 0 || shot.output.size() != 3) return std::nullopt;
  const auto channel = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(shot.output[i]));
  };
  return (channel(0) << 16) | (channel(1) << 8) | channel(2);
}

}  // namespace peltaro::harness
