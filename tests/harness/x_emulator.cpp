#include "tests/harness/x_emulator.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "tests/harness/polling.h"
#include "tests/harness/run_command.h"

namespace peltaro::harness {
namespace {

constexpr std::chrono::milliseconds kPollInterval{50};
constexpr int kStartAttempts = 3;
// Display numbers apart from the xterm tests' (100 and up).
constexpr int kFirstDisplay = 30000;
constexpr const char* kOutputFile = "output";
constexpr const char* kScriptPidFile = "script-pid";
constexpr std::chrono::seconds kStopGrace{10};

// How each emulator is started: its program and the command line that
// opens an 80x25 window titled `title` running `/bin/sh script`.
struct Launch {
  std::string_view name;
  std::string_view program;
  std::string (*commandLine)(const std::string& title, const std::string& script);
};

const Launch kLaunches[] = {
    {"rxvt-unicode", "urxvt",
     [](const std::string& title, const std::string& script) {
       return "urxvt -geometry 80x25+0+0 -title " + title + " -e /bin/sh " + script;
     }},
    {"pterm", "pterm",
     [](const std::string& title, const std::string& script) {
       return "pterm -geometry 80x25+0+0 -title " + title + " -e /bin/sh " + script;
     }},
    {"stterm", "st",
     [](const std::string& title, const std::string& script) {
       return "st -g 80x25+0+0 -t " + title + " -e /bin/sh " + script;
     }},
    {"mlterm", "mlterm",
     [](const std::string& title, const std::string& script) {
       return "mlterm -g 80x25+0+0 -T " + title + " -e /bin/sh " + script;
     }},
    // kitty and alacritty draw with OpenGL: Mesa's software renderer here.
    {"kitty", "kitty",
     [](const std::string& title, const std::string& script) {
       return "env LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o initial_window_width=80c"
              " -o initial_window_height=25c -o remember_window_size=no -T " +
              title + " /bin/sh " + script;
     }},
    {"alacritty", "alacritty",
     [](const std::string& title, const std::string& script) {
       return "env LIBGL_ALWAYS_SOFTWARE=1 alacritty -o window.dimensions.columns=80"
              " -o window.dimensions.lines=25 -t " +
              title + " -e /bin/sh " + script;
     }},
};

const Launch& launchOf(Emulator emulator) { return kLaunches[static_cast<int>(emulator)]; }

}  // namespace

std::string_view emulatorName(Emulator emulator) { return launchOf(emulator).name; }

std::optional<std::string> XEmulator::unavailableReason(Emulator emulator) {
  const Launch& launch = launchOf(emulator);
  try {
    for (const std::string_view program : {std::string_view("Xvfb"), std::string_view("xdotool"),
                                           std::string_view("script"), launch.program}) {
      if (!isOnPath(program)) {
        return std::string(program) + " is not installed (apt-get install xvfb xdotool " +
               std::string(launch.name) + ")";
      }
    }
    return std::nullopt;
  } catch (const std::system_error& error) {
    return std::string("no shell to look for ") + std::string(launch.name) +
           " with: " + error.what();
  }
}

RecordedCommandOptions XEmulator::underScript(RecordedCommandOptions options,
                                              const TempDir& files) {
  // -e: script ends with the command's exit code; -f: the copy is written
  // as the output comes. Its process id is kept: when the emulator goes,
  // script waits for its command, which may be waiting for keys.
  // The id goes through a temporary, so that it is never read half written.
  const std::string pidFile = (files / kScriptPidFile).string();
  const std::string script = "echo $$ > " + shellQuote(pidFile + ".tmp") + " && mv " +
                             shellQuote(pidFile + ".tmp") + " " + shellQuote(pidFile) +
                             "; exec script -qfec " + shellQuote(options.command) + " " +
                             shellQuote((files / kOutputFile).string()) + " > /dev/null";
  options.command = "sh -c " + shellQuote(script);
  return options;
}

XEmulator::XEmulator(Emulator emulator, RecordedCommandOptions options)
    : emulator_(emulator),
      command_(underScript(std::move(options), files_), files_.path()),
      display_(files_.path(), kFirstDisplay) {
  // On a busy machine an emulator now and then cannot open its display and
  // ends at once: then another server and another emulator are tried, and
  // the logs of every try are kept for the failure.
  std::string tries;
  for (int attempt = 1; attempt <= kStartAttempts; ++attempt) {
    display_.start();
    const std::optional<std::string> failed = startEmulator();
    if (!failed) return;
    tries += "try " + std::to_string(attempt) + " on " + display_.name() + ", " + *failed + ":\n" +
             readFile(files_ / "emulator.log");
    terminal_.stop();
    stopScript();
    display_.stop();
  }
  throw std::runtime_error(std::string(emulatorName(emulator)) + " did not start:\n" + tries);
}

XEmulator::~XEmulator() {
  terminal_.stop();
  stopScript();
  display_.stop();
}

// Ends script, and with it the command on its terminal, if it still runs:
// the process of the recorded id, as long as that is still script.
void XEmulator::stopScript() {
  const std::filesystem::path pidFile = files_ / kScriptPidFile;
  if (!std::filesystem::exists(pidFile)) return;
  const pid_t pid = std::stoi(readFile(pidFile));
  const auto isScript = [pid] {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    return std::getline(comm, name) && name == "script";
  };
  if (pid <= 0 || !isScript()) return;
  ::kill(pid, SIGTERM);
  if (!pollUntil([&] { return !isScript(); }, kStopGrace, kPollInterval)) ::kill(pid, SIGKILL);
}

std::optional<std::string> XEmulator::startEmulator() {
  const std::string title = "peltaro-" + files_.path().filename().string();
  const std::string line =
      launchOf(emulator_).commandLine(shellQuote(title), shellQuote(command_.script().string()));
  // HOME is the terminal's directory, so no emulator reads or writes the
  // settings of whoever runs the tests.
  terminal_ = BackgroundProcess("cd " + shellQuote(files_.path().string()) +
                                    " && HOME=. DISPLAY=" + display_.name() + " exec " + line,
                                files_ / "emulator.log");
  const std::string window = display_.waitForWindow(title, [&] { return terminal_.running(); });
  if (window.empty()) return "no window showed";
  if (!display_.focus(window)) return "the window never got the keyboard";
  return std::nullopt;
}

void XEmulator::press(const std::vector<std::string>& keys) { display_.press(keys); }

void XEmulator::type(std::string_view text) { display_.type(text); }

std::string XEmulator::output() const {
  const std::filesystem::path file = files_ / kOutputFile;
  return std::filesystem::exists(file) ? readFile(file) : std::string();
}

::testing::AssertionResult XEmulator::waitForOutput(std::string_view text,
                                                    std::chrono::milliseconds timeout) const {
  std::string now;
  const bool seen = pollUntil(
      [&] {
        now = output();
        return now.find(text) != std::string::npos;
      },
      timeout, kPollInterval);
  if (seen) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "\"" << text << "\" not written within " << timeout.count() << " ms; the output:\n"
         << now << "\nthe emulator's log:\n"
         << readFile(files_ / "emulator.log");
}

::testing::AssertionResult XEmulator::waitForExit(std::chrono::milliseconds timeout) const {
  if (command_.waitForExit(timeout)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the command did not end within " << timeout.count() << " ms; the output:\n"
         << output();
}

}  // namespace peltaro::harness
