// A terminal that cannot be set up: the program says on standard error what
// failed, leaves the terminal as it was and ends with 0, touching no file.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/faults/fault_run.h"
#include "tests/harness/run_command.h"
#include "tests/harness/screen_texts.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/tmux_terminal.h"

namespace peltaro {
namespace {

using harness::TempDir;

constexpr std::chrono::milliseconds kWait{15000};

TEST(TerminalSetup, AFailedSetUpIsReportedAndUndone) {
  PELTARO_SKIP_WITHOUT_TMUX();
#ifdef __SANITIZE_ADDRESS__
  // The sanitizers' type checks open a pipe of their own, so a program
  // without free descriptors stops in them before it can report anything.
  GTEST_SKIP() << "a sanitized build needs free descriptors; the plain build runs this test";
#endif
  const struct {
    const char* limit;     // shell commands run before the program
    const char* reported;  // what the report names
  } cases[] = {
      // Descriptors 0-2 and /dev/tty leave no room for the wake-up pipe.
      {"ulimit -n 4", "pipe2"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.limit);
    TempDir dir;
    harness::writeFile(dir / "USERS.DAT", "");
    harness::TmuxOptions options;
    options.command = std::string(row.limit) + "; " + harness::shellQuote(PELTARO_BINARY) +
                      " CONFIG; echo \"ended with $?\"";
    options.workingDirectory = dir.path();
    harness::TmuxTerminal terminal(options);
    ASSERT_TRUE(terminal.waitFor("ended with", kWait));
    ASSERT_TRUE(terminal.waitForExit(kWait));
    const harness::Screen screen = terminal.capture();
    EXPECT_TRUE(screen.contains(std::string("peltaro: cannot start: ") + row.reported))
        << screen.text(1) << "\n"
        << screen.text(2);
    EXPECT_TRUE(screen.contains("ended with 0"));
    EXPECT_EQ(terminal.sttyAfter(), terminal.sttyBefore());
    EXPECT_TRUE(terminal.cursor().visible);
    EXPECT_EQ(harness::readFile(dir / "USERS.DAT"), "");
    EXPECT_FALSE(std::filesystem::exists(dir / "PELTARO.CFG"));
  }
}

// The update run reads no key: a terminal it cannot set up (here its modes
// cannot be set, as on a terminal that has hung up) is done without, and
// the run goes on, its lines on standard output.
TEST(TerminalSetup, AnUpdateRunWhoseTerminalCannotBeSetUpRunsWithoutIt) {
  PELTARO_SKIP_WITHOUT_TMUX();
  TempDir dir;
  harness::writeFile(dir / "USERS.DAT", faults::usersBefore());
  harness::writeFile(dir / "PELTARO.CFG", faults::kDialogueSettings);
  harness::TmuxOptions options;
  options.command = "LD_PRELOAD=" + harness::shellQuote(PELTARO_FAULT_INTERPOSER_PATH) +
                    " ASAN_OPTIONS=verify_asan_link_order=0 PELTARO_FAULT_OPERATION=tcsetattr"
                    " PELTARO_FAULT_ERROR=5 " +
                    harness::shellQuote(PELTARO_BINARY) + " 2> errors";
  options.workingDirectory = dir.path();
  harness::TmuxTerminal terminal(options);
  ASSERT_TRUE(terminal.waitForExit(kWait));
  EXPECT_EQ(terminal.exitCode(), 0);
  const harness::Screen screen = terminal.capture();
  EXPECT_EQ(screen.text(2), "- PELTARO v1.00 -  By Tambrelwicker");
  EXPECT_EQ(screen.text(9), harness::kAllDone);
  EXPECT_EQ(harness::readFile(dir / "errors"), "");
  EXPECT_TRUE(harness::readFile(dir / "USERS.DAT") == faults::usersAfter())
      << "the guest was not reset";
  EXPECT_EQ(terminal.sttyAfter(), terminal.sttyBefore());
}

}  // namespace
}  // namespace peltaro
