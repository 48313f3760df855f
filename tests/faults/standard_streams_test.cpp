// Standard input and output closed or full: the program neither crashes nor
// hangs, ends with 0, does its work, and no console output lands in a file
// that happens to get descriptor 0, 1 or 2.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/faults/fault_run.h"
#include "tests/harness/run_command.h"
#include "tests/harness/tmux_terminal.h"

namespace peltaro::faults {
namespace {

struct StreamCase {
  const char* arguments;
  const char* redirections;
  bool inputEnds;  // standard input closed: the dialogue meets its end at once
};

constexpr StreamCase kCases[] = {
    {"", ">&-", false},          {"", "> /dev/full", false},       {"", "<&-", false},
    {"", "<&- >&- 2>&-", false}, {"CONFIG", ">&-", false},         {"CONFIG", "> /dev/full", false},
    {"CONFIG", "<&-", true},     {"CONFIG", "<&- >&- 2>&-", true},
};

TEST(StandardStreams, ClosedOrFullWithoutATerminal) {
  for (const StreamCase& row : kCases) {
    SCOPED_TRACE(std::string("peltaro ") + row.arguments + " " + row.redirections);
    TempDir dir;
    writeFile(dir / "USERS.DAT", usersBefore());
    const bool dialogue = std::string_view(row.arguments) == "CONFIG";
    writeFile(dir / "PELTARO.CFG", dialogue ? kOldSettings : kDialogueSettings);
    Launch launch;
    launch.directory = dir.path();
    launch.arguments = row.arguments;
    launch.input = kDialogueInput;
    launch.redirections = row.redirections;
    const RunResult result = runProgram(launch);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    if (dialogue) {
      EXPECT_EQ(readFile(dir / "PELTARO.CFG"), row.inputEnds ? kOldSettings : kDialogueSettings);
      EXPECT_EQ(readFile(dir / "USERS.DAT"), usersBefore());
    } else {
      EXPECT_EQ(readFile(dir / "USERS.DAT"), usersAfter());
      EXPECT_EQ(readFile(dir / "PELTARO.CFG"), kDialogueSettings);
    }
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"PELTARO.CFG", "USERS.DAT"}));
  }
}

// On a terminal the screen still works while the streams are gone, and the
// terminal is given back.
TEST(StandardStreams, ClosedOnATerminal) {
  PELTARO_SKIP_WITHOUT_TMUX();
  const struct {
    const char* arguments;
    const char* redirections;
    const char* shows;
  } cases[] = {
      {"", ">&- 2>&-", nullptr},
      {"CONFIG", "<&-", "Whoops, I don't see"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string("peltaro ") + row.arguments + " " + row.redirections);
    TempDir dir;
    writeFile(dir / "USERS.DAT", usersBefore());
    writeFile(dir / "PELTARO.CFG", kDialogueSettings);
    harness::TmuxOptions options;
    options.command =
        harness::shellQuote(PELTARO_BINARY) + " " + row.arguments + " " + row.redirections;
    options.workingDirectory = dir.path();
    harness::TmuxTerminal terminal(options);
    ASSERT_TRUE(terminal.waitForExit(std::chrono::milliseconds(15000)));
    EXPECT_EQ(terminal.exitCode(), 0);
    EXPECT_EQ(terminal.sttyAfter(), terminal.sttyBefore());
    EXPECT_TRUE(terminal.cursor().visible);
    if (row.shows != nullptr) {
      EXPECT_TRUE(terminal.capture().contains(row.shows));
    }
    const bool dialogue = std::string_view(row.arguments) == "CONFIG";
    EXPECT_EQ(readFile(dir / "USERS.DAT"), dialogue ? usersBefore() : usersAfter());
    EXPECT_EQ(readFile(dir / "PELTARO.CFG"), kDialogueSettings);
  }
}

}  // namespace
}  // namespace peltaro::faults
