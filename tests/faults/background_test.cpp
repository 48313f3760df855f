// The update run started in the background of an interactive shell, as a
// nightly job is tried out by hand: it reads no key, so it neither stops for
// the terminal nor touches it, and its lines go where its output goes, also
// once the terminal has gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/faults/fault_run.h"
#include "tests/harness/polling.h"
#include "tests/harness/run_command.h"
#include "tests/harness/screen_texts.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/tmux_terminal.h"

namespace peltaro {
namespace {

using harness::readFile;
using harness::shellQuote;
using harness::TempDir;
using harness::TmuxTerminal;
using std::chrono::milliseconds;

constexpr milliseconds kWait{15000};
constexpr milliseconds kPoll{20};

// What the update run prints to redirected output, from its banner on.
constexpr const char* kUpdateLines =
    "\r\n- PELTARO v1.00 -  By Tambrelwicker\r\n\r\nReading the config file....\r\n"
    "Opening the Users.Dat file....\r\nSearching for the guest user....\r\n"
    "Updating the guest user's account....\r\n\r\nAll done!!!!\r\n";

// A directory ready for an update run that resets the guest.
void prepareUpdate(const TempDir& dir) {
  harness::writeFile(dir / "USERS.DAT", faults::usersBefore());
  harness::writeFile(dir / "PELTARO.CFG", faults::kDialogueSettings);
}

// bash with job control on a tmux terminal, in `dir`.
harness::TmuxOptions interactiveShellIn(const TempDir& dir) {
  harness::TmuxOptions options;
  // No line editing, so that the shell leaves the terminal's modes alone.
  options.command = "bash --norc --noprofile --noediting -i";
  options.environment = {{"PS1", "ready> "}};
  options.workingDirectory = dir.path();
  return options;
}

// The row that starts with `start`, the command's own output rather than
// its echo after the prompt; empty when none does.
std::string rowStartingWith(const harness::Screen& screen, const std::string& start) {
  for (int row = 1; row <= screen.rows(); ++row) {
    if (screen.text(row).starts_with(start)) return screen.text(row);
  }
  return "";
}

bool holds(const std::filesystem::path& file, const std::string& text) {
  return std::filesystem::exists(file) && readFile(file).find(text) != std::string::npos;
}

TEST(Background, AnUpdateRunInTheBackgroundNeitherStopsNorTouchesTheTerminal) {
  PELTARO_SKIP_WITHOUT_TMUX();
  TempDir dir;
  prepareUpdate(dir);
  TmuxTerminal terminal(interactiveShellIn(dir));
  ASSERT_TRUE(terminal.waitFor("ready>", kWait));
  terminal.sendText("tty > tty; " + shellQuote(PELTARO_BINARY) + " > log 2>&1 &\n");
  terminal.sendText("wait $!; echo \"ended with $?\"; stty -g > after\n");
  ASSERT_TRUE(terminal.waitFor(
      [](const harness::Screen& screen) { return !rowStartingWith(screen, "ended").empty(); },
      kWait));
  EXPECT_EQ(rowStartingWith(terminal.capture(), "ended"), "ended with 0");
  EXPECT_FALSE(terminal.capture().contains("Stopped"));
  EXPECT_EQ(readFile(dir / "log"), kUpdateLines);
  EXPECT_TRUE(readFile(dir / "USERS.DAT") == faults::usersAfter()) << "the guest was not reset";
  ASSERT_TRUE(harness::pollUntil([&] { return holds(dir / "after", ":"); }, kWait, kPoll));
  EXPECT_EQ(harness::withoutLineEnd(readFile(dir / "after")), terminal.sttyBefore());
}

// nohup's run goes on after the terminal has gone (the operator logged out):
// held just before it reads its settings, the program is let go only once
// the terminal is closed, and still resets the guest and says so.
TEST(Background, ANohupUpdateRunFinishesAfterTheTerminalHasGone) {
  PELTARO_SKIP_WITHOUT_TMUX();
  TempDir dir;
  prepareUpdate(dir);
  const std::filesystem::path hold = dir / "hold";
  ASSERT_EQ(::mkfifo(hold.c_str(), 0600), 0);
  TmuxTerminal terminal(interactiveShellIn(dir));
  ASSERT_TRUE(terminal.waitFor("ready>", kWait));
  terminal.sendText("LD_PRELOAD=" + shellQuote(PELTARO_FAULT_INTERPOSER_PATH) +
                    " ASAN_OPTIONS=verify_asan_link_order=0 PELTARO_FAULT_OPERATION=open"
                    " PELTARO_FAULT_PATH='*PELTARO.CFG' PELTARO_FAULT_ACTION=hold"
                    " PELTARO_FAULT_LOG=hold nohup " +
                    shellQuote(PELTARO_BINARY) + " > out 2> errors &\n");
  ASSERT_TRUE(terminal.waitFor("ready>", kWait));
  terminal.close();
  // Opened without waiting, so that a program that never comes to its hold
  // fails the test instead of hanging it.
  const int reader = ::open(hold.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  pollfd held{reader, POLLIN, 0};
  const bool came = ::poll(&held, 1, static_cast<int>(kWait.count())) > 0;
  ASSERT_TRUE(
      harness::pollUntil([&] { return holds(dir / "out", harness::kAllDone); }, kWait, kPoll))
      << (std::filesystem::exists(dir / "out") ? readFile(dir / "out") : "no output");
  ::close(reader);
  EXPECT_TRUE(came);
  EXPECT_EQ(readFile(dir / "out"), kUpdateLines);
  EXPECT_TRUE(readFile(dir / "USERS.DAT") == faults::usersAfter()) << "the guest was not reset";
  EXPECT_FALSE(holds(dir / "errors", "peltaro")) << readFile(dir / "errors");
}

}  // namespace
}  // namespace peltaro
