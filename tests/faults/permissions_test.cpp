// The program run as an unprivileged user on files it may not fully use:
// it does what the permissions allow, shows the matching screen for the
// rest, and loses nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/faults/fault_run.h"

namespace peltaro::faults {
namespace {

namespace fs = std::filesystem;
using harness::readFile;
using harness::TempDir;
using harness::writeFile;

constexpr const char* kSavedLine = "All done!!!!   Thanks for using PELTARO, by Tambrelwicker";
constexpr const char* kUpdatedLine = "\r\nAll done!!!!\r\n";

enum class Mode { Dialogue, Update };

struct PermissionCase {
  const char* name;
  Mode mode;
  fs::perms directory;  // the working directory, owned by root
  fs::perms users;      // the user file, owned by root
  fs::perms settings;   // PELTARO.CFG, owned by root
  const char* usersPath;
  const char* shows;
  bool changed;  // the dialogue saved, or the update run wrote the record
};

bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(Permissions, AnUnprivilegedUserLosesNothing) {
  if (auto reason = cannotRunAsNobody()) GTEST_SKIP() << *reason;
  const auto p = [](unsigned mode) { return static_cast<fs::perms>(mode); };
  const PermissionCase cases[] = {
      {"everything allowed", Mode::Update, p(0755), p(0666), p(0644), "USERS.DAT", kUpdatedLine,
       true},
      {"read-only user file: searched, the write refused", Mode::Update, p(0777), p(0444), p(0644),
       "USERS.DAT",
       "Updating the guest user's account....\r\n\r\nWhoops, I don't see USERS.DAT where you "
       "specified......",
       false},
      {"user file in a directory out of reach", Mode::Update, p(0755), p(0666), p(0644),
       "LOCKED\\USERS.DAT", "Whoops, I don't see LOCKED\\USERS.DAT where you specified......",
       false},
      {"unreadable settings", Mode::Update, p(0755), p(0666), p(0600), "USERS.DAT",
       "Config file (PELTARO.CFG) must be in current directory!", false},
      {"unwritable directory for the settings", Mode::Dialogue, p(0755), p(0644), p(0644),
       "USERS.DAT",
       "Writing config file\r\n\r\nWhoops, I don't see USERS.DAT where you specified......", false},
      {"directory writable but not readable", Mode::Dialogue, p(0733), p(0644), p(0644),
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

}  // namespace
}  // namespace peltaro::faults
