// The two ways the save writes PELTARO.CFG and what it refuses first. A
// name that is no regular file, or a file the saver may not write, is left
// alone with the failure screen. Replacing the file by a renamed temporary
// is taken only when the new file keeps everything the old one had; else
// the file is written in place, and ends old or new all the same.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tests/faults/fault_run.h"
#include "tests/harness/run_command.h"

namespace peltaro::faults {
namespace {

namespace fs = std::filesystem;

constexpr int kRoot = 0;
constexpr int kShort = 0;

constexpr const char* kSettingsTornLine =
    "PELTARO.CFG was left partly written: save the settings again.";

fs::perms modeBits(unsigned mode) { return static_cast<fs::perms>(mode); }

struct stat statusOf(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) ADD_FAILURE() << path << ": " << std::strerror(errno);
  return status;
}

void setOwner(const fs::path& path, int owner, int group) {
  ASSERT_EQ(::lchown(path.c_str(), owner, group), 0) << path;
}

// The reason a test that needs `tools` cannot run: the first one missing.
std::optional<std::string> missingTools(std::initializer_list<const char*> tools) {
  for (const char* tool : tools) {
    try {
      if (harness::isOnPath(tool)) continue;
    } catch (const std::system_error&) {
    }
    return std::string(tool) + " is not installed (Debian packages attr and acl)";
  }
  return std::nullopt;
}

// Whether a row that sets the ACL entry `acl` (none: nullptr) must be passed
// over, as `noAcl` says why; says so on the way.
bool passedOverForAcl(const char* acl, const std::optional<std::string>& noAcl) {
  if (acl == nullptr || !noAcl) return false;
  std::cout << "skipped: " << *noAcl << "\n";
  return true;
}

// Runs `argv`, failing the test when it does not succeed.
void mustRun(const std::vector<std::string>& argv) {
  const auto result = harness::runCommand(argv);
  ASSERT_EQ(result.exitCode, 0) << argv.front() << ": " << result.errors;
}

// Writes kOldSettings to `file`, then gives it this owner, group and mode,
// and the ACL entry `acl` unless that is nullptr.
void writeOldSettings(const fs::path& file, int owner, int group, unsigned mode, const char* acl) {
  writeFile(file, kOldSettings);
  setOwner(file, owner, group);
  ASSERT_EQ(::chmod(file.c_str(), mode), 0);
  if (acl != nullptr) mustRun({"setfacl", "-m", acl, file.string()});
}

// Every extended attribute of `file` with its value, the ACL among them.
std::string attributesOf(const fs::path& file) {
  return harness::runCommand(
             {"getfattr", "--absolute-names", "-d", "-m", "-", "-e", "hex", file.string()})
      .output;
}

// The user-file screen and nothing saved.
void expectRefused(const RunResult& result) {
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_TRUE(holds(result.output, kUserFileScreen)) << result.output;
  EXPECT_FALSE(holds(result.output, kSavedLine)) << result.output;
}

void makeSocket(const fs::path& path) {
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socket, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  EXPECT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(socket);
}

// A FIFO, a device or a socket at PELTARO.CFG, or at the end of its link,
// is never replaced: as root, a link to a device node would otherwise
// replace the device itself.
TEST(SaveWays, ANameThatIsNoRegularFileIsRefusedAndLeftAsItWas) {
  const struct {
    const char* name;
    mode_t kind;
    bool throughLink;
  } cases[] = {
      {"FIFO", S_IFIFO, false},
      {"FIFO through a link", S_IFIFO, true},
      {"character device through a link", S_IFCHR, true},
      {"socket", S_IFSOCK, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    if (row.kind == S_IFCHR && ::geteuid() != 0) {
      std::cout << "skipped: " << row.name << ": not root, so no device node can be made\n";
      continue;
    }
    WorkDir dir;
    const fs::path special = row.throughLink ? dir / "special" : dir / "PELTARO.CFG";
    if (row.kind == S_IFIFO) {
      ASSERT_EQ(::mkfifo(special.c_str(), 0666), 0);
    }
    if (row.kind == S_IFCHR) {
      // The numbers of /dev/null, made in the test's own directory.
      ASSERT_EQ(::mknod(special.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    if (row.kind == S_IFSOCK) makeSocket(special);
    if (row.throughLink) fs::create_symlink("special", dir / "PELTARO.CFG");
    const std::vector<std::string> before = entries(dir.work());

    // Not even opened: opening a device or a FIFO may itself do something.
    Launch launch = dialogueRun(dir.work());
    launch.fault = noFaultOn("*" + special.filename().string());
    launch.traceCalls = true;
    const RunResult result = runProgram(launch);
    expectRefused(result);
    for (const TracedCall& call : result.calls) EXPECT_NE(call.operation, "open");
    struct stat status {};
    ASSERT_EQ(::lstat(special.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & S_IFMT, row.kind);
    EXPECT_EQ(fs::is_symlink(dir / "PELTARO.CFG"), row.throughLink);
    EXPECT_EQ(entries(dir.work()), before) << "something was created";
  }
}

// A file the saver may not open for writing is a failure, as a read-only
// file always was, even where the directory would let it be replaced.
TEST(SaveWays, AFileTheSaverMayNotWriteIsRefusedAndLeftAsItWas) {
  if (auto reason = cannotRunAsNobody()) GTEST_SKIP() << *reason;
  const std::optional<std::string> noAcl = missingTools({"setfacl"});
  const struct {
    const char* name;
    int owner, group;
    unsigned mode;
    const char* acl;  // a setfacl entry, or none
  } cases[] = {
      {"nobody's own file, mode 0444", kNobody, kNobody, 0444, nullptr},
      {"root's file, mode 0444", kRoot, kRoot, 0444, nullptr},
      {"root's file, 0664 for a group nobody is not in", kRoot, otherGroup(), 0664, nullptr},
      {"root's file, 0666 but an ACL entry lets nobody only read", kRoot, kRoot, 0666,
       "u:nobody:r"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    if (passedOverForAcl(row.acl, noAcl)) continue;
    WorkDir dir;
    // The directory is nobody's: the file could be replaced by a rename.
    setOwner(dir.work(), kNobody, kNobody);
    const fs::path file = dir / "PELTARO.CFG";
    ASSERT_NO_FATAL_FAILURE(writeOldSettings(file, row.owner, row.group, row.mode, row.acl));
    const struct stat before = statusOf(file);

    Launch launch = dialogueRun(dir.work());
    launch.user = RunAs::Nobody;
    expectRefused(runProgram(launch));
    EXPECT_EQ(readFile(file), kOldSettings);
    const struct stat after = statusOf(file);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(entries(dir.work()), (std::vector<std::string>{"PELTARO.CFG", "USERS.DAT"}));
  }
}

// Where a rename would lose something or is not allowed, the file is
// written in place: the same file, with its links, owner, group, mode and
// ACL, holds the new settings.
TEST(SaveWays, WritesInPlaceWhereARenameWouldLoseSomething) {
  if (auto reason = cannotRunAsNobody()) GTEST_SKIP() << *reason;
  const std::optional<std::string> noAcl = missingTools({"setfacl", "getfattr"});
  const bool haveAcl = !noAcl;
  enum class Layout { Plain, LinkIntoLockedDirectory, HardLink };
  const struct {
    const char* name;
    RunAs user;
    Layout layout;
    int owner, group;
    unsigned mode;
    bool lockedDirectory;  // the file's directory is root's, 0755
    const char* acl;
  } cases[] = {
      {"nobody's file in root's directory", RunAs::Nobody, Layout::Plain, kNobody, kNobody, 0644,
       true, nullptr},
      {"nobody's file through a link into root's directory", RunAs::Nobody,
       Layout::LinkIntoLockedDirectory, kNobody, kNobody, 0644, true, nullptr},
      {"a file with a second name", RunAs::Caller, Layout::HardLink, kRoot, kRoot, 0640, false,
       nullptr},
      {"root's file that nobody may write through its group", RunAs::Nobody, Layout::Plain, kRoot,
       otherGroup(), 0660, false, nullptr},
      {"root's file that an ACL entry lets nobody write", RunAs::Nobody, Layout::Plain, kRoot,
       kRoot, 0644, false, "u:nobody:rw"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    if (passedOverForAcl(row.acl, noAcl)) continue;
    WorkDir dir;
    fs::create_directory(dir / "conf");
    const fs::path file = row.layout == Layout::LinkIntoLockedDirectory ? dir / "conf" / "keep.cfg"
                                                                        : dir / "PELTARO.CFG";
    ASSERT_NO_FATAL_FAILURE(writeOldSettings(file, row.owner, row.group, row.mode, row.acl));
    if (row.layout == Layout::LinkIntoLockedDirectory) {
      fs::create_symlink("conf/keep.cfg", dir / "PELTARO.CFG");
    }
    if (row.layout == Layout::HardLink) fs::create_hard_link(file, dir / "conf" / "keep.cfg");
    fs::permissions(dir.work(), modeBits(row.lockedDirectory ? 0755 : 0777));
    fs::permissions(dir / "conf", modeBits(row.lockedDirectory ? 0755 : 0777));
    const struct stat before = statusOf(file);
    const std::string attributes = haveAcl ? attributesOf(file) : "";
    const std::vector<std::string> names = entries(dir.work());

    Launch launch = dialogueRun(dir.work());
    launch.user = row.user;
    launch.group = otherGroup();
    const RunResult result = runProgram(launch);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_TRUE(holds(result.output, kSavedLine)) << result.output;
    EXPECT_EQ(readFile(dir / "PELTARO.CFG"), kDialogueSettings);
    if (row.layout != Layout::Plain) {
      EXPECT_EQ(readFile(dir / "conf" / "keep.cfg"), kDialogueSettings);
    }
    const struct stat after = statusOf(file);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (haveAcl) {
      EXPECT_EQ(attributesOf(file), attributes);
    }
    EXPECT_EQ(fs::is_symlink(dir / "PELTARO.CFG"), row.layout == Layout::LinkIntoLockedDirectory);
    EXPECT_EQ(entries(dir.work()), names) << "a temporary was left behind";
    EXPECT_EQ(entries(dir / "conf").size(), row.layout == Layout::Plain ? 0u : 1u);
  }
}

// Where the rename keeps everything, it is taken, and the new file gets the
// old one's extended attributes and ACL too: a host that reads the settings
// through an ACL entry still can.
TEST(SaveWays, TheRenamedFileKeepsTheExtendedAttributesAndTheAcl) {
  if (auto reason = cannotRunAsNobody()) GTEST_SKIP() << *reason;
  if (auto reason = missingTools({"setfacl", "setfattr", "getfattr"})) GTEST_SKIP() << *reason;
  for (const RunAs user : {RunAs::Caller, RunAs::Nobody}) {
    SCOPED_TRACE(user == RunAs::Caller ? "root" : "nobody");
    WorkDir dir;
    const fs::path file = dir / "PELTARO.CFG";
    const int owner = user == RunAs::Caller ? kRoot : kNobody;
    ASSERT_NO_FATAL_FAILURE(writeOldSettings(file, owner, owner, 0600, nullptr));
    const auto set =
        harness::runCommand({"setfattr", "-n", "user.host", "-v", "guest", file.string()});
    if (set.exitCode != 0) GTEST_SKIP() << "no user attributes here: " << set.errors;
    // The host's account (daemon, say) reads the settings through the ACL.
    mustRun({"setfacl", "-m", "u:1:r", file.string()});
    fs::permissions(dir.work(), modeBits(0777));
    const std::string attributes = attributesOf(file);
    ASSERT_TRUE(holds(attributes, "user.host")) << attributes;
    ASSERT_TRUE(holds(attributes, "system.posix_acl_access")) << attributes;
    const struct stat before = statusOf(file);

    Launch launch = dialogueRun(dir.work());
    launch.user = user;
    const RunResult result = runProgram(launch);
    EXPECT_TRUE(holds(result.output, kSavedLine)) << result.output;
    EXPECT_EQ(readFile(file), kDialogueSettings);
    EXPECT_EQ(attributesOf(file), attributes);
    const struct stat after = statusOf(file);
    EXPECT_NE(after.st_ino, before.st_ino) << "not replaced by the rename";
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(entries(dir.work()), (std::vector<std::string>{"PELTARO.CFG", "USERS.DAT"}));
  }
}

// The temporary inherits the directory's default ACL; the file it replaces
// had none, and the new one gets none either.
TEST(SaveWays, TheRenamedFileTakesNoAclFromItsDirectory) {
  if (auto reason = missingTools({"setfacl", "getfattr"})) GTEST_SKIP() << *reason;
  WorkDir dir;
  const fs::path file = dir / "PELTARO.CFG";
  writeFile(file, kOldSettings);
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  mustRun({"setfacl", "-d", "-m", "u:1:rw", dir.work().string()});
  const std::string attributes = attributesOf(file);
  ASSERT_FALSE(holds(attributes, "posix_acl_access")) << attributes;
  const RunResult result = runProgram(dialogueRun(dir.work()));
  EXPECT_TRUE(holds(result.output, kSavedLine)) << result.output;
  EXPECT_EQ(attributesOf(file), attributes);
  EXPECT_EQ(statusOf(file).st_mode & 07777, 0600u);
}

// Faults of the write in place (the file has a second name, so the save
// writes there): whatever fails, the old contents are put back under both
// names, and only when that fails too does the screen say so.
TEST(SaveWays, AFailedWriteInPlacePutsTheOldContentsBack) {
  enum class Outcome { Kept, Replaced, Torn };
  const struct {
    FileFault fault;
    Outcome outcome;
  } cases[] = {
      {{"pwrite", "*PELTARO.CFG", 1, EIO}, Outcome::Kept},
      {{"pwrite", "*PELTARO.CFG", 1, ENOSPC}, Outcome::Kept},
      {{"pwrite", "*PELTARO.CFG", 1, kShort, {ENOSPC}}, Outcome::Kept},
      {{"ftruncate", "*PELTARO.CFG", 1, EIO}, Outcome::Kept},
      {{"fsync", "*PELTARO.CFG", 1, EIO}, Outcome::Kept},
      {{"read", "*PELTARO.CFG", 1, EIO}, Outcome::Kept},
      // Putting back fails too.
      {{"pwrite", "*PELTARO.CFG", 1, kShort, {EIO, EIO}}, Outcome::Torn},
      {{"fsync", "*PELTARO.CFG", 1, EIO, {EIO}}, Outcome::Torn},
      // Interrupted calls are made again.
      {{"pwrite", "*PELTARO.CFG", 1, EINTR}, Outcome::Replaced},
      {{"ftruncate", "*PELTARO.CFG", 1, EINTR}, Outcome::Replaced},
      {{"fsync", "*PELTARO.CFG", 1, EINTR}, Outcome::Replaced},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.fault.operation + " " + std::strerror(row.fault.error) + " then " +
                 std::to_string(row.fault.then.size()));
    WorkDir dir;
    // Longer than the new settings, so that a missing truncation shows.
    const std::string old = kOldSettings + "a line that makes the old file longer\r\n";
    writeFile(dir / "PELTARO.CFG", old);
    fs::create_hard_link(dir / "PELTARO.CFG", dir / "second.cfg");
    Launch launch = dialogueRun(dir.work());
    launch.fault = row.fault;
    const RunResult result = runProgram(launch);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_GE(result.faultsInjected, 1) << "the fault never struck";
    EXPECT_EQ(holds(result.output, kSavedLine), row.outcome == Outcome::Replaced) << result.output;
    EXPECT_EQ(holds(result.output, kUserFileScreen), row.outcome != Outcome::Replaced);
    EXPECT_EQ(holds(result.output, kSettingsTornLine), row.outcome == Outcome::Torn);
    if (row.outcome != Outcome::Torn) {
      EXPECT_EQ(readFile(dir / "PELTARO.CFG"),
                row.outcome == Outcome::Replaced ? kDialogueSettings : old);
    }
    EXPECT_EQ(statusOf(dir / "PELTARO.CFG").st_ino, statusOf(dir / "second.cfg").st_ino);
    EXPECT_EQ(entries(dir.work()),
              (std::vector<std::string>{"PELTARO.CFG", "USERS.DAT", "second.cfg"}));
  }
}

// A termination signal in the middle of the save, with no terminal at all
// (as under cron): the rename way stops at its next step with the old file
// and no temporary; the write in place waits until it is complete. Either
// way the program then dies of the signal.
TEST(SaveWays, ATerminationSignalWithoutATerminalEndsTheSaveWhole) {
  const struct {
    const char* name;
    FileFault fault;
    bool secondName;  // makes the save write in place
    bool saved;
  } cases[] = {
      {"while the temporary is synced",
       {"fsync", "*.tmp", 1, 0, {}, FaultAction::Term},
       false,
       false},
      {"while the temporary is written",
       {"write", "*.tmp", 1, 0, {}, FaultAction::Term},
       false,
       false},
      {"while the file is written in place",
       {"pwrite", "*PELTARO.CFG", 1, 0, {}, FaultAction::Term},
       true,
       true},
      {"while the file written in place is synced",
       {"fsync", "*PELTARO.CFG", 1, 0, {}, FaultAction::Term},
       true,
       true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    WorkDir dir;
    writeFile(dir / "PELTARO.CFG", kOldSettings);
    std::vector<std::string> names = {"PELTARO.CFG", "USERS.DAT"};
    if (row.secondName) {
      fs::create_hard_link(dir / "PELTARO.CFG", dir / "second.cfg");
      names.push_back("second.cfg");
    }
    for (const char* term : {"dumb", ""}) {
      SCOPED_TRACE(std::string("TERM=") + term);
      Launch launch = dialogueRun(dir.work());
      launch.fault = row.fault;
      launch.environment = {{"TERM", term}};
      const RunResult result = runProgram(launch);
      EXPECT_EQ(result.faultsInjected, 1);
      EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.output;
      EXPECT_EQ(readFile(dir / "PELTARO.CFG"), row.saved ? kDialogueSettings : kOldSettings);
      EXPECT_EQ(entries(dir.work()), names) << "a temporary was left behind";
      writeFile(dir / "PELTARO.CFG", kOldSettings);
    }
  }
}

// A real full disk under the write in place: a small tmpfs filled to the
// last block, with an empty settings file that has a second name. The new
// settings need a block the disk does not have; the file stays empty.
TEST(SaveWays, AFullFileSystemUnderTheWriteInPlace) {
  if (auto reason = cannotMountTmpfs()) GTEST_SKIP() << *reason;
  TempDir outside;
  TempDir results;
  std::filesystem::create_directory(outside / "disk");
  writeFile(outside / "USERS.DAT", usersBefore());
  writeFile(outside / "input", kDialogueInput);
  const std::string keep = harness::shellQuote(results.path().string());
  const auto run = runOnFullDisk({
      .disk = outside / "disk",
      .files = {outside / "USERS.DAT"},
      .prepare = ": > PELTARO.CFG\n"
                 "ln PELTARO.CFG second.cfg\n",
      .steps = harness::shellQuote(PELTARO_BINARY) + " CONFIG < ../input > " + keep + "/output\n" +
               "cp PELTARO.CFG second.cfg " + keep + "\n" + "ls > " + keep + "/listing\n",
  });
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(holds(readFile(results / "output"), kUserFileScreen)) << readFile(results / "output");
  EXPECT_EQ(readFile(results / "PELTARO.CFG"), "");
  EXPECT_EQ(readFile(results / "second.cfg"), "");
  EXPECT_EQ(readFile(results / "listing"), "PELTARO.CFG\nUSERS.DAT\nfiller\nsecond.cfg\n");
}

// The inode flags of `path` (chattr's), or nothing where its file system
// keeps none or may not set `flags`, which are set first when not 0.
std::optional<int> inodeFlags(const fs::path& path, int flags = 0) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  int now = 0;
  const bool known = (flags == 0 || ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0) &&
                     ::ioctl(descriptor, FS_IOC_GETFLAGS, &now) == 0;
  ::close(descriptor);
  return known ? std::optional<int>(now) : std::nullopt;
}

// The flags chattr sets stay the file's own whichever way it is saved: the
// old file's are kept, and the directory's are not taken instead.
TEST(SaveWays, TheSavedFileKeepsItsInodeFlags) {
  constexpr int kFlags = FS_NODUMP_FL | FS_SYNC_FL | FS_NOATIME_FL;
  for (const bool onTheDirectory : {false, true}) {
    SCOPED_TRACE(onTheDirectory ? "the directory's flags" : "the file's flags");
    WorkDir dir;
    const fs::path file = dir / "PELTARO.CFG";
    writeFile(file, kOldSettings);
    const std::optional<int> before = inodeFlags(onTheDirectory ? dir.work() : file, kFlags);
    if (!before) GTEST_SKIP() << "the file system here has no such inode flags";
    const std::optional<int> expected = inodeFlags(file);
    ASSERT_TRUE(expected);
    const RunResult result = runProgram(dialogueRun(dir.work()));
    EXPECT_TRUE(holds(result.output, kSavedLine)) << result.output;
    EXPECT_EQ(readFile(file), kDialogueSettings);
    EXPECT_EQ(inodeFlags(file).value_or(-1) & kFlags, *expected & kFlags);
  }
}

}  // namespace
}  // namespace peltaro::faults
