// The save killed outright at each of its steps: the settings file is the
// old one or the new one, never a part of either. The preloaded interposer
// carries out the step's call and then kills the process, so the program
// itself holds no hook for this.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include "tests/faults/fault_run.h"
#include "tests/harness/run_command.h"

namespace peltaro::faults {
namespace {

// The call after which each step of the save is complete. The temporary is
// the only file of the save whose name ends in .tmp.
struct KillPoint {
  const char* step;
  FileFault fault;
  bool replaced;
};

FileFault killAfter(const char* operation, const char* path) {
  return {operation, path, 1, 0, {}, FaultAction::Kill};
}

const KillPoint kKillPoints[] = {
    {"created", killAfter("open", "*.tmp"), false},
    {"written", killAfter("write", "*.tmp"), false},
    {"owned", killAfter("fchown", "*.tmp"), false},
    {"moded", killAfter("fchmod", "*.tmp"), false},
    {"synced", killAfter("fsync", "*.tmp"), false},
    {"closed", killAfter("close", "*.tmp"), false},
    {"renamed", killAfter("rename", "*.tmp"), true},
};

Launch saveKilledAt(const TempDir& dir, const std::optional<FileFault>& fault) {
  Launch launch = dialogueRun(dir.path());
  launch.fault = fault;
  return launch;
}

bool isTemporary(const std::string& name) {
  return name.starts_with("PELTARO.CFG.") && name.ends_with(".tmp");
}

TEST(KillPoints, TheSettingsFileIsTheOldOrTheNewOne) {
  for (const KillPoint& row : kKillPoints) {
    SCOPED_TRACE(row.step);
    TempDir dir;
    writeFile(dir / "USERS.DAT", usersBefore());
    writeFile(dir / "PELTARO.CFG", kOldSettings);
    const RunResult killed = runProgram(saveKilledAt(dir, row.fault));
    EXPECT_EQ(killed.exitCode, 128 + SIGKILL) << "the save was not killed there";
    EXPECT_EQ(killed.faultsInjected, 1);
    EXPECT_EQ(readFile(dir / "PELTARO.CFG"), row.replaced ? kDialogueSettings : kOldSettings);

    // A killed save cannot remove its temporary file; the next save is not
    // hindered by it and leaves only its own result.
    const RunResult again = runProgram(saveKilledAt(dir, std::nullopt));
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(readFile(dir / "PELTARO.CFG"), kDialogueSettings);
    int temporaries = 0;
    for (const std::string& name : entries(dir.path())) temporaries += isTemporary(name);
    EXPECT_EQ(temporaries, row.replaced ? 0 : 1);
  }
}

// The installed program holds no test hook: the variable that once chose
// where it killed itself does nothing now.
TEST(KillPoints, TheProgramHoldsNoKillHookOfItsOwn) {
  TempDir dir;
  writeFile(dir / "USERS.DAT", usersBefore());
  writeFile(dir / "PELTARO.CFG", kOldSettings);
  Launch launch = saveKilledAt(dir, std::nullopt);
  launch.environment = {{"PELTARO_TEST_KILL_AT", "created"}};
  const RunResult result = runProgram(launch);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(readFile(dir / "PELTARO.CFG"), kDialogueSettings);
}

// In a container the program tends to get the same process id on every
// run, and so the temporary file name that a killed save left behind.
TEST(KillPoints, ALeftoverTemporaryOfTheSameProcessIdDoesNotBlockTheSave) {
  if (auto reason = cannotUsePidNamespace()) GTEST_SKIP() << *reason;
  TempDir dir;
  writeFile(dir / "USERS.DAT", usersBefore());
  writeFile(dir / "PELTARO.CFG", kOldSettings);
  writeFile(dir / "input", kDialogueInput);
  TempDir logs;
  // In a new process id namespace the shell is process 1 and the program,
  // the shell's first child, process 2, every time.
  const auto inNamespace = [&](const std::optional<FileFault>& fault) {
    std::string run = "cd " + harness::shellQuote(dir.path().string()) + " && env";
    if (fault) {
      for (const auto& [name, value] : faultVariables(*fault, logs / "faults")) {
        run += " " + name + "=" + harness::shellQuote(value);
      }
    }
    run += " " + harness::shellQuote(PELTARO_BINARY) + " CONFIG < input > /dev/null; :";
    return harness::runCommand(
        {"setsid", "--wait", "timeout", "-k", "10", "120", "unshare", "-p", "-f", "sh", "-c", run});
  };
  inNamespace(killAfter("write", "*.tmp"));
  ASSERT_EQ(readFile(dir / "PELTARO.CFG"), kOldSettings);
  ASSERT_TRUE(std::filesystem::exists(dir / "PELTARO.CFG.2.tmp"));
  inNamespace(std::nullopt);
  EXPECT_EQ(readFile(dir / "PELTARO.CFG"), kDialogueSettings);
  EXPECT_EQ(readFile(dir / "PELTARO.CFG.2.tmp"), kDialogueSettings) << "the leftover was touched";
}

}  // namespace
}  // namespace peltaro::faults
