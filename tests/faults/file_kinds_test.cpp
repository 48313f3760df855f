// What may stand where the program expects a plain file, and a file size
// limit that stops its writes part way: the failure screen at once, and
// nothing lost or half written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/faults/fault_run.h"
#include "userfile/user_record.h"

namespace peltaro::faults {
namespace {

namespace fs = std::filesystem;

enum class Special { Fifo, Directory, Device };

void makeSpecial(const fs::path& path, Special kind) {
  switch (kind) {
    case Special::Fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
      break;
    case Special::Directory:
      fs::create_directory(path);
      break;
    case Special::Device:
      // Read without end, it would keep a reader busy for ever.
      fs::create_symlink("/dev/zero", path);
      break;
  }
}

TEST(FileKinds, ASpecialFileWhereAFileIsExpectedFailsAtOnce) {
  const struct {
    const char* name;
    Special kind;
    bool isSettings;  // else the user file
    const char* cause;
  } cases[] = {
      {"FIFO as PELTARO.CFG", Special::Fifo, true,
       "PELTARO.CFG could not be opened: Not a regular file"},
      {"directory as PELTARO.CFG", Special::Directory, true,
       "PELTARO.CFG could not be opened: Is a directory"},
      {"device as PELTARO.CFG", Special::Device, true,
       "PELTARO.CFG could not be opened: Not a regular file"},
      {"FIFO as the user file", Special::Fifo, false,
       "SPECIAL could not be opened: Not a regular file"},
      {"directory as the user file", Special::Directory, false,
       "SPECIAL could not be opened: Is a directory"},
      {"device as the user file", Special::Device, false,
       "SPECIAL could not be opened: Not a regular file"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    writeFile(dir / "USERS.DAT", usersBefore());
    if (row.isSettings) {
      makeSpecial(dir / "PELTARO.CFG", row.kind);
    } else {
      writeFile(dir / "PELTARO.CFG", settingsFile("SPECIAL", "GUEST", 60, 100, "PW"));
      makeSpecial(dir / "SPECIAL", row.kind);
    }
    Launch run;
    run.directory = dir.path();
    // What may go wrong here is a wait without end: a short bound shows it.
    run.timeLimitSeconds = 10;
    const RunResult result = runProgram(run);
    EXPECT_EQ(result.exitCode, 0) << "a hang shows as " << kHungExitCode;
    const std::string screen =
        row.isSettings ? kSettingsScreen : "Whoops, I don't see SPECIAL where you specified......";
    EXPECT_TRUE(holds(result.output, screen + "\r\n" + row.cause + "\r\n")) << result.output;
    EXPECT_EQ(readFile(dir / "USERS.DAT"), usersBefore());
  }
}

// A missing user file is created, but never through a dangling link.
TEST(FileKinds, ADanglingLinkAsTheUserFileCreatesNothing) {
  TempDir dir;
  writeFile(dir / "PELTARO.CFG", kDialogueSettings);
  fs::create_symlink("elsewhere.dat", dir / "USERS.DAT");
  Launch run;
  run.directory = dir.path();
  const RunResult result = runProgram(run);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(holds(result.output, kUserFileScreen)) << result.output;
  EXPECT_FALSE(fs::exists(dir / "elsewhere.dat"));
  EXPECT_TRUE(fs::is_symlink(dir / "USERS.DAT"));
}

// Under a file size limit (ulimit -f) a write past it fails instead of
// killing the program in the middle: the guest's record, which spans the
// limit, stays as it was, and so does the settings file.
TEST(FileKinds, AFileSizeLimitLeavesEveryFileOldOrNew) {
  const std::size_t guestRecordStart = 2 * kUserRecordSize;
  {
    SCOPED_TRACE("the update run");
    TempDir dir;
    writeFile(dir / "USERS.DAT", usersBefore());
    writeFile(dir / "PELTARO.CFG", kDialogueSettings);
    Launch run;
    run.directory = dir.path();
    run.fileSizeLimit = static_cast<long>(guestRecordStart + kUserRecordSize / 2);
    const RunResult result = runProgram(run);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_TRUE(holds(result.output, kUserFileScreen)) << result.output;
    EXPECT_FALSE(holds(result.output, kUpdatedLine));
    EXPECT_FALSE(holds(result.output, "partly written"));
    EXPECT_EQ(readFile(dir / "USERS.DAT"), usersBefore());
  }
  {
    SCOPED_TRACE("the save");
    TempDir dir;
    writeFile(dir / "USERS.DAT", usersBefore());
    writeFile(dir / "PELTARO.CFG", kOldSettings);
    Launch run = dialogueRun(dir.path());
    run.fileSizeLimit = 16;
    const RunResult result = runProgram(run);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_TRUE(holds(result.output, kUserFileScreen)) << result.output;
    EXPECT_EQ(readFile(dir / "PELTARO.CFG"), kOldSettings);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"PELTARO.CFG", "USERS.DAT"}));
  }
}

}  // namespace
}  // namespace peltaro::faults
