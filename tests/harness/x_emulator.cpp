#include "tests/harness/x_emulator.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/harness/marked_processes.h"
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
// Within the run's directory: the emulator's runtime directory (sockets, its
// session bus) and its temporary directory.
constexpr const char* kRuntimeDirectory = "runtime";
constexpr const char* kTemporaryDirectory = "tmp";

// Whether an emulator needs a session bus. Without one of its own it would
// start (autolaunch) one for the whole X display, which outlives the run.
enum class SessionBus { NotNeeded, OfItsOwn };

// How each emulator is started: its program and the command line that
// opens an 80x25 window titled `title` running `/bin/sh script`.
struct Launch {
  std::string_view name;
  std::string_view program;
  SessionBus bus;
  std::string (*commandLine)(const std::string& title, const std::string& script);
};

// One row per emulator, chosen by its name in the switch, so that no row
// can stand for another one and a new emulator without a row does not build.
Launch launchOf(Emulator emulator) {
  using enum SessionBus;
  switch (emulator) {
    case Emulator::RxvtUnicode:
      return {"rxvt-unicode", "urxvt", NotNeeded,
              [](const std::string& title, const std::string& script) {
                return "urxvt -geometry 80x25+0+0 -title " + title + " -e /bin/sh " + script;
              }};
    case Emulator::Pterm:
      return {"pterm", "pterm", NotNeeded, [](const std::string& title, const std::string& script) {
                return "pterm -geometry 80x25+0+0 -title " + title + " -e /bin/sh " + script;
              }};
    case Emulator::St:
      return {"stterm", "st", NotNeeded, [](const std::string& title, const std::string& script) {
                return "st -g 80x25+0+0 -t " + title + " -e /bin/sh " + script;
              }};
    case Emulator::Mlterm:
      return {"mlterm", "mlterm", NotNeeded,
              [](const std::string& title, const std::string& script) {
                return "mlterm -g 80x25+0+0 -T " + title + " -e /bin/sh " + script;
              }};
    // kitty and alacritty draw with OpenGL: Mesa's software renderer here.
    case Emulator::Kitty:
      return {"kitty", "kitty", NotNeeded, [](const std::string& title, const std::string& script) {
                return "env LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o initial_window_width=80c"
                       " -o initial_window_height=25c -o remember_window_size=no -T " +
                       title + " /bin/sh " + script;
              }};
    case Emulator::Alacritty:
      return {"alacritty", "alacritty", NotNeeded,
              [](const std::string& title, const std::string& script) {
                return "env LIBGL_ALWAYS_SOFTWARE=1 alacritty -o window.dimensions.columns=80"
                       " -o window.dimensions.lines=25 -t " +
                       title + " -e /bin/sh " + script;
              }};
    // VTE's terminal: without --disable-server it would hand the window to
    // a terminal server shared by every run on the display.
    case Emulator::Xfce4Terminal:
      return {"xfce4-terminal", "xfce4-terminal", OfItsOwn,
              [](const std::string& title, const std::string& script) {
                return "xfce4-terminal --disable-server --geometry 80x25+0+0 -T " + title +
                       " -x /bin/sh " + script;
              }};
    // konsole names its window after the tab, whose title the profile sets.
    case Emulator::Konsole:
      return {"konsole", "konsole", OfItsOwn,
              [](const std::string& title, const std::string& script) {
                return "konsole --nofork --separate -p TerminalColumns=80 -p TerminalRows=25"
                       " -p LocalTabTitleFormat=" +
                       title + " -e /bin/sh " + script;
              }};
  }
  throw std::invalid_argument("no such emulator: " + std::to_string(static_cast<int>(emulator)));
}

}  // namespace

std::string_view emulatorName(Emulator emulator) { return launchOf(emulator).name; }

std::optional<std::string> XEmulator::unavailableReason(Emulator emulator) {
  const Launch launch = launchOf(emulator);
  try {
    std::vector<std::string_view> programs = {"Xvfb", "xdotool", "script", launch.program};
    if (launch.bus == SessionBus::OfItsOwn) programs.emplace_back("dbus-daemon");
    for (const std::string_view program : programs) {
      if (!isOnPath(program)) {
        const std::string bus = launch.bus == SessionBus::OfItsOwn ? " dbus-daemon" : "";
        return std::string(program) + " is not installed (apt-get install xvfb xdotool" + bus +
               " " + std::string(launch.name) + ")";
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
  std::filesystem::create_directory(files_ / kRuntimeDirectory);
  std::filesystem::permissions(files_ / kRuntimeDirectory, std::filesystem::perms::owner_all);
  std::filesystem::create_directory(files_ / kTemporaryDirectory);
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
    stopAll();
  }
  throw std::runtime_error(std::string(emulatorName(emulator)) + " did not start:\n" + tries);
}

XEmulator::~XEmulator() { stopAll(); }

// The emulator, script and the bus by their ids, then whatever they left
// running (a server the bus started, a daemon that detached), found by the
// run's marker; the display last, so that none of them dies of losing it.
void XEmulator::stopAll() {
  terminal_.stop();
  stopScript();
  bus_.stop();
  endMarkedProcesses(run());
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

// What every process of the run starts with: the run's marker, and the
// run's directory for everything an emulator keeps. HOME there, so that no
// emulator reads or writes the settings of whoever runs the tests; the
// runtime and temporary directories there, so that sockets and caches go
// with the run (alacritty leaves its socket behind when it is ended). No
// accessibility bus and no virtual file system daemons, which would outlive
// the window.
std::string XEmulator::surroundings() const {
  const std::string directory = files_.path().string();
  return "cd " + shellQuote(directory) + " && export " + shellQuote(runMarker(run())) +
         " HOME=. XDG_RUNTIME_DIR=" + shellQuote(directory + "/" + kRuntimeDirectory) +
         " TMPDIR=" + shellQuote(directory + "/" + kTemporaryDirectory) +
         " NO_AT_BRIDGE=1 GIO_USE_VFS=local DISPLAY=" + display_.name() + " && ";
}

std::optional<std::string> XEmulator::startSessionBus() {
  const std::filesystem::path socket = files_ / kRuntimeDirectory / "bus";
  std::filesystem::remove(socket);
  bus_ = BackgroundProcess(
      surroundings() + "exec dbus-daemon --session --nofork --nopidfile --address=unix:path=" +
          shellQuote(socket.string()),
      files_ / "bus.log");
  if (!pollUntil([&] { return std::filesystem::exists(socket) || !bus_.running(); }, kStopGrace,
                 kPollInterval) ||
      !bus_.running()) {
    return "its session bus did not start: " + readFile(files_ / "bus.log");
  }
  return std::nullopt;
}

std::optional<std::string> XEmulator::startEmulator() {
  const Launch launch = launchOf(emulator_);
  std::string start = surroundings();
  if (launch.bus == SessionBus::OfItsOwn) {
    if (auto failed = startSessionBus()) return failed;
    start += "export DBUS_SESSION_BUS_ADDRESS=unix:path=" +
             shellQuote((files_ / kRuntimeDirectory / "bus").string()) + " && ";
  }
  const std::string title = "peltaro-" + files_.path().filename().string();
  const std::string line =
      launch.commandLine(shellQuote(title), shellQuote(command_.script().string()));
  terminal_ = BackgroundProcess(start + "exec " + line, files_ / "emulator.log");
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
