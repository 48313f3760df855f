// The program run as an unprivileged user on files it may not fully use:
// it does what the permissions allow, shows the matching screen for the
// rest, and loses nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/faults/fault_run.h"

namespace peltaro::faults {
namespace {

namespace fs = std::filesystem;

enum class Mode { Dialogue, Update };

struct PermissionCase {
  const char* name;
  Mode mode;
  fs::perms directory;  // the working directory, owned by root
  fs::perms users;      // the user file, owned by root
  fs::perms settings;   // PELTARO.CFG, owned by root
  const char* usersPath;
  std::string shows;
  bool changed;  // the dialogue saved, or the update run wrote the record
};

TEST(Permissions, AnUnprivilegedUserLosesNothing) {
  if (auto reason = cannotRunAsNobody()) GTEST_SKIP() << *reason;
  const auto p = [](unsigned mode) { return static_cast<fs::perms>(mode); };
  const PermissionCase cases[] = {
      {"everything allowed", Mode::Update, p(0755), p(0666), p(0644), "USERS.DAT", kUpdatedLine,
       true},
      // The failure screens, each with the line under it that names what
      // really failed.
      {"read-only user file: searched, the write refused", Mode::Update, p(0777), p(0444), p(0644),
       "USERS.DAT",
       std::string("Updating the guest user's account....\r\n\r\n") + kUserFileScreen +
           "\r\nUSERS.DAT could not be written: Permission denied\r\n",
       false},
      {"user file in a directory out of reach", Mode::Update, p(0755), p(0666), p(0644),
       "LOCKED\\USERS.DAT",
       "Whoops, I don't see LOCKED\\USERS.DAT where you specified......\r\n"
       "LOCKED\\USERS.DAT could not be opened: Permission denied\r\n",
       false},
      {"unreadable settings", Mode::Update, p(0755), p(0666), p(0600), "USERS.DAT",
       std::string(kSettingsScreen) + "\r\nPELTARO.CFG could not be opened: Permission denied\r\n",
       false},
      {"unwritable settings in an unwritable directory", Mode::Dialogue, p(0755), p(0644), p(0644),
       "USERS.DAT",
       std::string("Writing config file\r\n\r\n") + kUserFileScreen +
           "\r\nPELTARO.CFG could not be opened for writing: Permission denied\r\n",
       false},
      {"directory writable but not readable", Mode::Dialogue, p(0733), p(0644), p(0666),
       "USERS.DAT", kSavedLine, true},
  };
  for (const PermissionCase& row : cases) {
    SCOPED_TRACE(row.name);
    TempDir top;
    fs::permissions(top.path(), p(0755));
    const fs::path work = top / "work";
    fs::create_directories(work / "locked");
    fs::permissions(work / "locked", p(0700));
    const fs::path users =
        fs::path(row.usersPath) == "USERS.DAT" ? work / "USERS.DAT" : work / "locked" / "USERS.DAT";
    writeFile(users, usersBefore());
    fs::permissions(users, row.users);
    const std::string settingsBefore = row.mode == Mode::Dialogue
                                           ? kOldSettings
                                           : settingsFile(row.usersPath, "GUEST", 60, 100, "PW");
    writeFile(work / "PELTARO.CFG", settingsBefore);
    fs::permissions(work / "PELTARO.CFG", row.settings);
    fs::permissions(work, row.directory);

    Launch launch;
    launch.directory = work;
    launch.user = RunAs::Nobody;
    if (row.mode == Mode::Dialogue) {
      launch.arguments = "CONFIG";
      launch.input = kDialogueInput;
    }
    const RunResult result = runProgram(launch);
    fs::permissions(work, p(0755));

    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_TRUE(holds(result.output, row.shows)) << result.output;
    if (row.mode == Mode::Dialogue) {
      EXPECT_EQ(holds(result.output, kSavedLine), row.changed);
      EXPECT_EQ(readFile(work / "PELTARO.CFG"), row.changed ? kDialogueSettings : settingsBefore);
      EXPECT_EQ(readFile(users), usersBefore());
    } else {
      EXPECT_EQ(holds(result.output, kUpdatedLine), row.changed);
      EXPECT_EQ(readFile(users), row.changed ? usersAfter() : usersBefore());
      EXPECT_EQ(readFile(work / "PELTARO.CFG"), settingsBefore);
    }
    std::vector<std::string> expected = {"PELTARO.CFG", "USERS.DAT", "locked"};
    if (users.parent_path() != work) expected.erase(expected.begin() + 1);
    EXPECT_EQ(entries(work), expected);
  }
}

// A host may run the update under an account of its own that reads the
// settings through their group: whoever saves them next keeps that working,
// as far as the system lets them.
TEST(Permissions, TheSaveKeepsTheFilesOwnerGroupAndMode) {
  if (auto reason = cannotRunAsNobody()) GTEST_SKIP() << *reason;
  const int users = otherGroup();
  const int root = 0;
  const struct {
    const char* name;
    RunAs user;
    std::optional<int> group;  // nobody's supplementary group
    bool existed;              // else the save makes a new file
    bool throughLink;          // PELTARO.CFG is a link to conf/peltaro.conf
    unsigned mode;
    int owner, fileGroup;        // before
    int ownerAfter, groupAfter;  // after
  } cases[] = {
      {"root keeps 0640 root:users",
       RunAs::Caller,
       {},
       true,
       false,
       0640,
       root,
       users,
       root,
       users},
      {"root keeps another user's file",
       RunAs::Caller,
       {},
       true,
       false,
       0644,
       kNobody,
       kNobody,
       kNobody,
       kNobody},
      {"root through a link", RunAs::Caller, {}, true, true, 0640, root, users, root, users},
      {"root makes a new file private",
       RunAs::Caller,
       {},
       false,
       false,
       0600,
       root,
       root,
       root,
       root},
      {"nobody keeps its own file and group", RunAs::Nobody, users, true, false, 0640, kNobody,
       users, kNobody, users},
      {"nobody through a link", RunAs::Nobody, users, true, true, 0640, kNobody, users, kNobody,
       users},
      // Root's file that nobody may write but not own is written in place.
      {"nobody keeps root as owner and the group it is in", RunAs::Nobody, users, true, false, 0660,
       root, users, root, users},
      {"nobody keeps root as owner and a group it is not in",
       RunAs::Nobody,
       {},
       true,
       false,
       0666,
       root,
       users,
       root,
       users},
      {"nobody makes a new file private",
       RunAs::Nobody,
       {},
       false,
       false,
       0600,
       root,
       root,
       kNobody,
       kNobody},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const WorkDir dir;
    const fs::path& work = dir.work();
    fs::create_directory(work / "conf");
    const fs::path file = row.throughLink ? work / "conf" / "peltaro.conf" : work / "PELTARO.CFG";
    if (row.throughLink) fs::create_symlink("conf/peltaro.conf", work / "PELTARO.CFG");
    if (row.existed) {
      writeFile(file, kOldSettings);
      ASSERT_EQ(::chown(file.c_str(), row.owner, row.fileGroup), 0);
      ASSERT_EQ(::chmod(file.c_str(), row.mode), 0);
    }
    // The directories are open to nobody, so that it may replace the file.
    fs::permissions(work, static_cast<fs::perms>(0777));
    fs::permissions(work / "conf", static_cast<fs::perms>(0777));

    Launch launch = dialogueRun(work);
    launch.user = row.user;
    launch.group = row.group;
    const RunResult result = runProgram(launch);

    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_TRUE(holds(result.output, kSavedLine)) << result.output;
    EXPECT_EQ(readFile(file), kDialogueSettings);
    struct stat status {};
    ASSERT_EQ(::lstat(file.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, row.mode);
    EXPECT_EQ(static_cast<int>(status.st_uid), row.ownerAfter);
    EXPECT_EQ(static_cast<int>(status.st_gid), row.groupAfter);
    EXPECT_EQ(fs::is_symlink(work / "PELTARO.CFG"), row.throughLink);
    EXPECT_EQ(entries(work), (std::vector<std::string>{"PELTARO.CFG", "USERS.DAT", "conf"}));
    EXPECT_EQ(entries(work / "conf").size(), row.throughLink ? 1u : 0u)
        << "a temporary was left behind";
  }
}

// In a sticky directory that anyone may write, a link planted by another
// user is not followed, as the system itself would not follow it.
TEST(Permissions, TheSaveFollowsNoLinkThatAnotherUserPlantedInASharedDirectory) {
  if (auto reason = cannotRunAsNobody()) GTEST_SKIP() << *reason;
  TempDir top;
  fs::permissions(top.path(), static_cast<fs::perms>(01777));
  writeFile(top / "USERS.DAT", usersBefore());
  writeFile(top / "victim", "precious\n");
  fs::create_symlink("victim", top / "PELTARO.CFG");
  ASSERT_EQ(::lchown((top / "PELTARO.CFG").c_str(), kNobody, kNobody), 0);
  const Launch launch = dialogueRun(top.path());
  const RunResult result = runProgram(launch);
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_TRUE(holds(result.output, kUserFileScreen)) << result.output;
  EXPECT_EQ(readFile(top / "victim"), "precious\n");
  EXPECT_TRUE(fs::is_symlink(top / "PELTARO.CFG"));
  EXPECT_EQ(entries(top.path()), (std::vector<std::string>{"PELTARO.CFG", "USERS.DAT", "victim"}));
}

}  // namespace
}  // namespace peltaro::faults
