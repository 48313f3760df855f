// The line under a failure screen, for failures that only a mount or an
// injected fault can make: it names the file, the step and the system's
// reason, while the screen above it keeps its fixed words.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/faults/fault_run.h"
#include "tests/harness/run_command.h"

namespace peltaro::faults {
namespace {

using harness::shellQuote;

// Both constants are the progress lines printed before a failure screen, so a case that begins
// with one also pins how far the run got; the cases that fail on a read have neither.
constexpr const char* kUpdating = "Updating the guest user's account....\r\n\r\n";
constexpr const char* kWriting = "Writing config file\r\n\r\n";

// What the operator reads: the screen's message, then the cause on the next line.
std::string screenWithCause(const std::string& screen, const std::string& cause) {
  // The line ends after the cause belong to the expected text: the tests compare with ends_with,
  // so a run that prints more after them fails.
  return screen + "\r\n" + cause + "\r\n\r\n\r\n";
}

// The program run in `work`, which is mounted read-only in a mount
// namespace of its own for the run.
harness::CommandResult runOnReadOnlyMount(const std::filesystem::path& work, bool dialogue) {
  const std::string directory = shellQuote(work.string());
  // The directory is bound onto itself because remount,ro,bind needs a mount point, and it then
  // makes just that mount read-only. The cd comes after both, as a shell already inside would go
  // on working in the writable directory beneath. With set -e a refused mount ends the script
  // before the program starts.
  std::string script = "set -e\nmount --bind " + directory + " " + directory +
                       "\nmount -o remount,ro,bind " + directory + " " + directory + "\ncd " +
                       directory + "\n";
  // A pipeline ends with the exit code of its last command, here the program, so the caller sees
  // the program's own code in both forms.
  script += dialogue ? "printf %s " + shellQuote(kDialogueInput) + " | " +
                           shellQuote(PELTARO_BINARY) + " CONFIG\n"
                     : shellQuote(PELTARO_BINARY) + " < /dev/null\n";
  return harness::runCommand(
      {"setsid", "--wait", "timeout", "-k", "10", "120", "unshare", "-m", "sh", "-c", script});
}

TEST(FailureCauses, AReadOnlyMountIsNamedUnderTheScreen) {
  // The tmpfs probe answers for the bind mount too: both need root and a private mount namespace.
  if (auto reason = cannotMountTmpfs()) GTEST_SKIP() << *reason;
  const struct {
    const char* name;
    bool dialogue;
    // Written before the mount. Its absence decides the wording: a missing file "could not be
    // created", an existing one "could not be opened for writing".
    std::optional<std::string> settings;
    std::string shows;
  } cases[] = {
      {"the update run: found and searched, the write refused", false,
       settingsFile("USERS.DAT", "GUEST", 60, 100, "PW"),
       kUpdating + screenWithCause(kUserFileScreen,
                                   "USERS.DAT could not be written: Read-only file system")},
      {"the save of a new settings file", true, std::nullopt,
       kWriting + screenWithCause(kUserFileScreen,
                                  "PELTARO.CFG could not be created: Read-only file system")},
      {"the save over an old settings file", true, kOldSettings,
       kWriting +
           screenWithCause(kUserFileScreen,
                           "PELTARO.CFG could not be opened for writing: Read-only file system")},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const WorkDir dir;
    if (row.settings) writeFile(dir / "PELTARO.CFG", *row.settings);
    const harness::CommandResult result = runOnReadOnlyMount(dir.work(), row.dialogue);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_TRUE(result.output.ends_with(row.shows)) << result.output;
    EXPECT_EQ(readFile(dir / "USERS.DAT"), usersBefore());
  }
}

// Needs no root, since the preloaded interposer makes the calls fail. The patterns for the save
// end in a star and so match longer names as well, while the cause must still say PELTARO.CFG.
TEST(FailureCauses, AnInjectedFaultIsNamedUnderTheScreen) {
  const std::string updateSettings = settingsFile("USERS.DAT", "GUEST", 60, 100, "PW");
  const struct {
    FileFault fault;
    bool dialogue;
    std::string shows;
  } cases[] = {
      // The update run.
      {{"read", "*PELTARO.CFG", 1, EIO},
       false,
       screenWithCause(kSettingsScreen, "PELTARO.CFG could not be read: Input/output error")},
      {{"pread", "*USERS.DAT", 0, EIO},
       false,
       screenWithCause(kUserFileScreen, "USERS.DAT could not be read: Input/output error")},
      {{"pwrite", "*USERS.DAT", 1, ENOSPC},
       false,
       kUpdating + screenWithCause(kUserFileScreen,
                                   "USERS.DAT could not be written: No space left on device")},
      {{"fdatasync", "*USERS.DAT", 1, EIO},
       false,
       kUpdating +
           screenWithCause(kUserFileScreen,
                           "USERS.DAT could not be written to the disk: Input/output error")},
      {{"close", "*USERS.DAT", 1, EIO},
       false,
       kUpdating +
           screenWithCause(kUserFileScreen, "USERS.DAT could not be closed: Input/output error")},
      // The save.
      {{"write", "*PELTARO.CFG*", 1, ENOSPC},
       true,
       kWriting + screenWithCause(kUserFileScreen,
                                  "PELTARO.CFG could not be written: No space left on device")},
      {{"rename", "*PELTARO.CFG*", 1, EIO},
       true,
       kWriting + screenWithCause(kUserFileScreen,
                                  "PELTARO.CFG could not be written: Input/output error")},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.fault.operation + " " + row.fault.path);
    const WorkDir dir;
    Launch launch = row.dialogue ? dialogueRun(dir.work()) : Launch{};
    launch.directory = dir.work();
    // The update run has to find its settings; the dialogue starts without the file and tries to
    // make it.
    if (!row.dialogue) writeFile(dir / "PELTARO.CFG", updateSettings);
    launch.fault = row.fault;
    const RunResult result = runProgram(launch);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    // At least one, not exactly one: the pread case has call number 0 and strikes every matching
    // call.
    EXPECT_GE(result.faultsInjected, 1);
    EXPECT_TRUE(result.output.ends_with(row.shows)) << result.output;
  }
}

}  // namespace
}  // namespace peltaro::faults
