// The save killed outright at each of its steps: the settings file is the
// old one or the new one, never a part of either.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/faults/fault_run.h"
#include "tests/harness/run_command.h"

namespace peltaro::faults {
namespace {

using harness::readFile;
using harness::TempDir;
using harness::writeFile;

Launch saveKilledAt(const TempDir& dir, const std::string& step) {
  Launch launch;
  launch.directory = dir.path();
  launch.arguments = "CONFIG";
  launch.input = kDialogueInput;
  if (!step.empty()) launch.environment = {{"PELTARO_TEST_KILL_AT", step}};
  return launch;
}

bool isTemporary(const std::string& name) {
  return name.starts_with("PELTARO.CFG.") && name.ends_with(".tmp");
}

TEST(KillPoints, TheSettingsFileIsTheOldOrTheNewOne) {
  const struct {
    const char* step;
    bool replaced;
  } cases[] = {
      {"created", false}, {"written", false}, {"synced", false},
      {"closed", false},  {"renamed", true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.step);
    TempDir dir;
    writeFile(dir / "USERS.DAT", usersBefore());
    writeFile(dir / "PELTARO.CFG", kOldSettings);
    const RunResult killed = runProgram(saveKilledAt(dir, row.step));
    EXPECT_EQ(killed.exitCode, 128 + SIGKILL) << "the hook did not kill the save";
    EXPECT_EQ(readFile(dir / "PELTARO.CFG"), row.replaced ? kDialogueSettings : kOldSettings);

    // A killed save cannot remove its temporary file; the next save is not
    // hindered by it and leaves only its own result.
    const RunResult again = runProgram(saveKilledAt(dir, ""));
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(readFile(dir / "PELTARO.CFG"), kDialogueSettings);
    int temporaries = 0;
    for (const std::string& name : entries(dir.path())) temporaries += isTemporary(name);
    EXPECT_EQ(temporaries, row.replaced ? 0 : 1);
  }
}

// In a container the program tends to get the same process id on every
// run, and so the temporary file name that a killed save left behind.
TEST(KillPoints, ALeftoverTemporaryOfTheSameProcessIdDoesNotBlockTheSave) {
  if (auto reason = cannotUsePidNamespace()) GTEST_SKIP() << *reason;
  TempDir dir;
  writeFile(dir / "USERS.DAT", usersBefore());
  writeFile(dir / "PELTARO.CFG", kOldSettings);
  writeFile(dir / "input", kDialogueInput);
  // In a new process id namespace the shell is process 1 and the program,
  // the shell's first child, process 2, every time.
  const std::string run = "cd " + harness::shellQuote(dir.path().string()) +
                          " && env PELTARO_TEST_KILL_AT=$0 " + harness::shellQuote(PELTARO_BINARY) +
                          " CONFIG < input > /dev/null; :";
  const auto inNamespace = [&](const std::string& step) {
    return harness::runCommand({"setsid", "--wait", "timeout", "-k", "10", "120", "unshare", "-p",
                                "-f", "sh", "-c", run, step});
  };
  inNamespace("written");
  ASSERT_EQ(readFile(dir / "PELTARO.CFG"), kOldSettings);
  ASSERT_TRUE(std::filesystem::exists(dir / "PELTARO.CFG.2.tmp"));
  inNamespace("none");
  EXPECT_EQ(readFile(dir / "PELTARO.CFG"), kDialogueSettings);
  EXPECT_EQ(readFile(dir / "PELTARO.CFG.2.tmp"), kDialogueSettings) << "the leftover was touched";
}

}  // namespace
}  // namespace peltaro::faults
