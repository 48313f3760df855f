// Opening a file: only the file meant. A link that another account planted
// is not followed to a file of its choosing, a file under another process's
// lease is waited for, and a terminal is never opened, let alone made the
// program's controlling one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "tests/faults/fault_run.h"
#include "tests/harness/background_process.h"
#include "tests/harness/polling.h"
#include "tests/harness/run_command.h"
#include "userfile/user_record.h"

namespace peltaro::faults {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kRoot = 0;

// Makes `path` a symbolic link to `target` that belongs to `owner`.
void plantLink(const fs::path& target, const fs::path& path, int owner) {
  fs::create_symlink(target, path);
  ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0);
}

// A directory of the host's account (nobody), in which nobody has planted
// PELTARO.CFG or the user file as a link; root runs the program there.
TEST(FileOpening, ALinkIsFollowedOnlyForTheSaverOrTheOwnerOfItsFile) {
  if (auto reason = cannotRunAsNobody()) GTEST_SKIP() << *reason;
  const struct {
    const char* name;
    bool settings;  // else the user file, by the update run
    int fileOwner;  // of the file the link leads to; -1: there is none
    bool followed;
  } cases[] = {
      {"PELTARO.CFG to root's file", true, kRoot, false},
      {"PELTARO.CFG to nobody's file", true, kNobody, true},
      {"PELTARO.CFG to a missing file", true, -1, false},
      {"the user file to root's file", false, kRoot, false},
      {"the user file to nobody's file", false, kNobody, true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const WorkDir dir;
    const fs::path& work = dir.work();
    ASSERT_EQ(::chown(work.c_str(), kNobody, kNobody), 0);
    const TempDir elsewhere;
    const fs::path target = elsewhere / "target";
    const std::string before = row.settings ? kOldSettings : usersBefore();
    if (row.fileOwner >= 0) {
      writeFile(target, before);
      ASSERT_EQ(::chown(target.c_str(), row.fileOwner, row.fileOwner), 0);
      ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    }
    Launch launch = dialogueRun(work);
    if (row.settings) {
      plantLink(target, work / "PELTARO.CFG", kNobody);
    } else {
      fs::remove(work / "USERS.DAT");
      plantLink(target, work / "USERS.DAT", kNobody);
      writeFile(work / "PELTARO.CFG", kDialogueSettings);
      launch.arguments = "";
      launch.input.reset();
    }
    const RunResult result = runProgram(launch);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(holds(result.output, kUserFileScreen), !row.followed) << result.output;
    if (row.fileOwner >= 0) {
      const std::string after = row.settings ? kDialogueSettings : usersAfter();
      EXPECT_EQ(readFile(target), row.followed ? after : before);
    }
    EXPECT_EQ(entries(elsewhere.path()),
              row.fileOwner >= 0 ? std::vector<std::string>{"target"} : std::vector<std::string>{})
        << "something was created where the link leads";
    EXPECT_TRUE(fs::is_symlink(work / (row.settings ? "PELTARO.CFG" : "USERS.DAT")));
  }
}

// A process holding a lease on a file, as a file server does for a client,
// is asked by the system to give it up when the program opens the file;
// the program waits for that instead of failing.
TEST(FileOpening, AFileUnderALeaseIsWaitedFor) {
  const struct {
    const char* name;
    const char* file;
    const char* lease;
    bool dialogue;  // else the update run
  } cases[] = {
      {"the save, PELTARO.CFG under a read lease", "PELTARO.CFG", "read", true},
      {"the update run, PELTARO.CFG under a write lease", "PELTARO.CFG", "write", false},
      {"the update run, the user file under a read lease", "USERS.DAT", "read", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const TempDir dir;
    const TempDir own;
    writeFile(dir / "USERS.DAT", usersBefore());
    writeFile(dir / "PELTARO.CFG", row.dialogue ? kOldSettings : kDialogueSettings);
    const fs::path log = own / "lease";
    harness::BackgroundProcess holder(harness::shellQuote(PELTARO_LEASE_HOLDER) + " " +
                                          harness::shellQuote((dir / row.file).string()) + " " +
                                          row.lease,
                                      log);
    ASSERT_TRUE(harness::pollUntil([&] { return holds(readFile(log), "held\n"); }, seconds(30),
                                   milliseconds(10)))
        << readFile(log);

    Launch launch = dialogueRun(dir.path());
    if (!row.dialogue) {
      launch.arguments = "";
      launch.input.reset();
    }
    const RunResult result = runProgram(launch);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_TRUE(holds(result.output, row.dialogue ? kSavedLine : kUpdatedLine)) << result.output;
    EXPECT_EQ(readFile(dir / "PELTARO.CFG"), kDialogueSettings);
    EXPECT_EQ(readFile(dir / "USERS.DAT"), row.dialogue ? usersBefore() : usersAfter());
    EXPECT_TRUE(
        harness::pollUntil([&] { return !holder.running(); }, seconds(30), milliseconds(10)));
    EXPECT_EQ(readFile(log), "held\nasked\nreleased\n");
  }
}

// A pseudo-terminal that nobody has opened, as the user file (through a
// link named like one): refused without being opened, so it never becomes
// the controlling terminal of the program, which has none. Its master side
// tells: once the other side has been opened and closed, reading gives EIO.
TEST(FileOpening, ATerminalIsNeverOpened) {
  for (const bool dialogue : {true, false}) {
    SCOPED_TRACE(dialogue ? "the dialogue's check" : "the update run");
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const TempDir dir;
    fs::create_symlink(::ptsname(master), dir / "TTY.DAT");
    writeFile(dir / "PELTARO.CFG", settingsFile("TTY.DAT", "GUEST", 60, 100, "PW"));
    Launch launch = dialogueRun(dir.path());
    launch.input = "tty.dat\nguest\n60\n100\npw\ny";
    if (!dialogue) {
      launch.arguments = "";
      launch.input.reset();
    }
    const RunResult result = runProgram(launch);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_TRUE(holds(result.output, "Whoops, I don't see TTY.DAT")) << result.output;
    char byte = 0;
    errno = 0;
    EXPECT_EQ(::read(master, &byte, 1), -1);
    EXPECT_EQ(errno, EAGAIN) << "the terminal was opened";
    ::close(master);
  }
}

// Runs the shell lines `script` in `directory`, in a mount namespace of
// their own, as a session of their own and never longer than two minutes.
harness::CommandResult runInMountNamespace(const fs::path& directory, const std::string& script) {
  using harness::shellQuote;
  return harness::runCommand({"sh", "-c",
                              "cd " + shellQuote(directory.string()) +
                                  " && exec setsid -w timeout -k 10 120 unshare -m sh -c " +
                                  shellQuote(script)});
}

// A container's single-file volume: PELTARO.CFG bind-mounted from a file
// elsewhere, which no rename can replace. The save writes it in place.
TEST(FileOpening, ABindMountedSettingsFileIsWrittenInPlace) {
  if (auto reason = cannotMountTmpfs()) GTEST_SKIP() << *reason;
  using harness::shellQuote;
  for (const bool otherFileSystem : {false, true}) {
    SCOPED_TRACE(otherFileSystem ? "from a tmpfs" : "from the same file system");
    const TempDir dir;
    const TempDir outside;
    const TempDir own;
    writeFile(dir / "USERS.DAT", usersBefore());
    writeFile(dir / "PELTARO.CFG", kOldSettings);
    writeFile(outside / "outside.cfg", kOldSettings);
    writeFile(own / "old", kOldSettings);
    writeFile(own / "input", kDialogueInput);
    const std::string mounted = shellQuote((outside / "outside.cfg").string());
    std::string script = "set -e\n";
    if (otherFileSystem) {
      script += "mount -t tmpfs -o size=64k tmpfs " + shellQuote(outside.path().string()) +
                "\ncp " + shellQuote((own / "old").string()) + " " + mounted + "\n";
    }
    // What the mount namespace holds is copied out before it goes.
    script += "mount --bind " + mounted + " PELTARO.CFG\n" + shellQuote(PELTARO_BINARY) +
              " CONFIG < " + shellQuote((own / "input").string()) + " > " +
              shellQuote((own / "output").string()) + "\ncp " + mounted + " " +
              shellQuote((own / "saved").string()) + "\n";
    const harness::CommandResult run = runInMountNamespace(dir.path(), script);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(holds(readFile(own / "output"), kSavedLine)) << readFile(own / "output");
    EXPECT_EQ(readFile(own / "saved"), kDialogueSettings);
    EXPECT_EQ(readFile(dir / "PELTARO.CFG"), kOldSettings) << "the file under the mount changed";
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"PELTARO.CFG", "USERS.DAT"}));
  }
}

// Where /proc is not mounted (a bare chroot or container), a file found is
// opened by its name again, and kept as the file found: a new file, one
// written in place (it has a second name) and the update run all work.
TEST(FileOpening, WithoutProcEveryFileIsOpenedAllTheSame) {
  if (auto reason = cannotMountTmpfs()) GTEST_SKIP() << *reason;
#ifdef __SANITIZE_ADDRESS__
  // The sanitizers' own runtime reads /proc at every start and exit.
  GTEST_SKIP() << "a sanitized build needs /proc itself; the plain build runs this test";
#endif
  using harness::shellQuote;
  const TempDir dir;
  const TempDir own;
  fs::create_directory(dir / "fresh");
  writeFile(dir / "fresh" / "USERS.DAT", usersBefore());
  writeFile(dir / "USERS.DAT", usersBefore());
  writeFile(dir / "PELTARO.CFG", kOldSettings);
  fs::create_hard_link(dir / "PELTARO.CFG", dir / "second");
  writeFile(own / "input", kDialogueInput);
  const auto output = [&](const char* name) { return shellQuote((own / name).string()); };
  const std::string program = shellQuote(PELTARO_BINARY);
  const std::string input = output("input");
  const std::string script = "set -e\nmount -t tmpfs -o size=64k tmpfs /proc\ncd fresh\n" +
                             program + " CONFIG < " + input + " > " + output("new") + "\ncd ..\n" +
                             program + " CONFIG < " + input + " > " + output("in-place") + "\n" +
                             program + " > " + output("update") + "\n";
  const harness::CommandResult run = runInMountNamespace(dir.path(), script);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(holds(readFile(own / "new"), kSavedLine)) << readFile(own / "new");
  EXPECT_EQ(readFile(dir / "fresh" / "PELTARO.CFG"), kDialogueSettings);
  EXPECT_TRUE(holds(readFile(own / "in-place"), kSavedLine)) << readFile(own / "in-place");
  EXPECT_EQ(readFile(dir / "second"), kDialogueSettings) << "not written in place";
  EXPECT_TRUE(holds(readFile(own / "update"), kUpdatedLine)) << readFile(own / "update");
  EXPECT_EQ(readFile(dir / "USERS.DAT"), usersAfter());
}

// peltaro-sample shows a record of a user file of any size: it reads that
// record and nothing more, as the trace of its reads tells.
TEST(FileOpening, TheSampleToolReadsOnlyTheRecordShown) {
  const TempDir dir;
  const TempDir own;
  writeFile(dir / "USERS.DAT", usersBefore());
  std::vector<std::string> command = {"env"};
  for (const auto& [name, value] : faultVariables(noFaultOn("*USERS.DAT"), own / "faults")) {
    command.push_back(name + "=" + value);
  }
  command.push_back("PELTARO_FAULT_TRACE=" + (own / "trace").string());
  for (const char* word : {PELTARO_SAMPLE_BINARY, "show"}) command.emplace_back(word);
  command.push_back((dir / "USERS.DAT").string());
  command.emplace_back("2");
  const harness::CommandResult shown = harness::runCommand(command);
  EXPECT_EQ(shown.exitCode, 0) << shown.errors;
  EXPECT_TRUE(holds(shown.output, "Record 2 (file bytes 1567-3133)")) << shown.output;
  std::size_t read = 0;
  for (const TracedCall& call : tracedCalls(readFile(own / "trace"))) {
    if (call.operation == "read" || call.operation == "pread") read += call.count;
  }
  EXPECT_EQ(read, kUserRecordSize);
}

}  // namespace
}  // namespace peltaro::faults
