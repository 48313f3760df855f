#include "app/update_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "testing/program_fixture.h"
#include "tests/harness/screen_texts.h"
#include "userfile/record_blocks.h"

namespace peltaro {
namespace {

using testing::ProgramRun;
using testing::userFileBytes;
using testing::WorkingDirectory;

// Writes the five items in the order the program reads them, each ended by CR LF. The numbers are
// passed as text, so a test can hand over surrounding blanks or values out of range.
std::string settingsFile(std::string_view path, std::string_view name, std::string_view time,
                         std::string_view credits, std::string_view password) {
  std::string bytes;
  for (std::string_view line : {path, name, time, credits, password}) {
    bytes.append(line);
    bytes.append("\r\n");
  }
  return bytes;
}

// Records are numbered from 1, so record 3 starts at 2 * kUserRecordSize. A start beyond the end
// of `file` makes substr throw, which is why the callers check the size or write enough records
// first.
std::string recordBytes(const std::string& file, int number) {
  return file.substr(static_cast<std::size_t>(number - 1) * kUserRecordSize, kUserRecordSize);
}

TEST(UpdateRun, ResetsOnlyTheGuestFieldsOfTheFirstMatchFromRecordTwo) {
  WorkingDirectory dir;
  const std::string before = userFileBytes({"GUEST", "Alice", "Guest", "GUEST"});
  harness::writeFile(dir / "USERS.DAT", before);
  harness::writeFile(dir / "PELTARO.CFG",
                     settingsFile("USERS.DAT", "GUEST", " 59.5 ", " 100000 ", "SECRET"));
  ProgramRun run;
  EXPECT_EQ(run.run("").signal, 0);

  const std::string after = harness::readFile(dir / "USERS.DAT");
  ASSERT_EQ(after.size(), before.size());
  for (int number : {1, 2, 4}) EXPECT_EQ(recordBytes(after, number), recordBytes(before, number));
  std::string expected = recordBytes(before, 3);
  const auto put = [&](std::size_t offset, std::string_view bytes) {
    expected.replace(offset, bytes.size(), bytes);
  };
  put(kPasswordOffset, std::string("\x06SECRET") + std::string(14, ' '));
  put(kTimeLeftOffset, std::string("\x3c\x00", 2));         // 59.5 -> 60
  put(kCreditsOffset, std::string("\xa0\x86\x01\x00", 4));  // 100000
  put(427, std::string("\x01\x00", 2));
  put(435, std::string(8, '\0'));
  put(446, std::string(1, '\0'));
  put(1555, std::string(4, '\0'));
  EXPECT_EQ(recordBytes(after, 3), expected);

  const char* lines[] = {"",
                         "- PELTARO v1.00 -  By Tambrelwicker",
                         "",
                         "Reading the config file....",
                         "Opening the Users.Dat file....",
                         "Searching for the guest user....",
                         "Updating the guest user's account....",
                         "",
                         harness::kAllDone};
  for (int row = 1; row <= 9; ++row) EXPECT_EQ(run.row(row), lines[row - 1]) << row;
  const Screen& screen = run.console.screen();
  struct {
    int row, column;
    std::uint8_t attribute;
  } colours[] = {{2, 1, 0x0E}, {2, 20, 0x0D}, {4, 1, 0x0C}, {5, 1, 0x0B},
                 {6, 1, 0x09}, {7, 1, 0x06},  {9, 1, 0x0F}};
  for (const auto& c : colours) EXPECT_EQ(screen.at(c.row, c.column).attribute, c.attribute);
  EXPECT_EQ(run.console.attribute(), 0x0F);
}

// The password field holds 20 characters: a password of exactly that many
// is written whole, with nothing of the old one left.
TEST(UpdateRun, APasswordOfTwentyCharactersIsWritten) {
  WorkingDirectory dir;
  harness::writeFile(dir / "USERS.DAT", userFileBytes({"X", "GUEST"}));
  const std::string password(20, 'P');
  harness::writeFile(dir / "PELTARO.CFG",
                     settingsFile("USERS.DAT", "GUEST", "60", "100", password));
  ProgramRun run;
  run.run("");
  EXPECT_EQ(run.row(9), harness::kAllDone);
  EXPECT_EQ(
      recordBytes(harness::readFile(dir / "USERS.DAT"), 2).substr(kPasswordOffset, kPasswordSize),
      "\x14" + password);
}

// Every way the run stops early: the screen it ends on and the user file,
// which must then be unchanged.
TEST(UpdateRun, EndsOnTheRightScreenAndLeavesTheFileAlone) {
  // Record 3 would match "GUEST", so a run that failed to stop would alter the file and be
  // noticed.
  const std::string users = userFileBytes({"GUEST", "ALICE", "GUEST"});
  const std::string whoops = harness::kUserFileScreen;
  const std::string settingsScreen = harness::kSettingsScreen;
  // The numeric cases fail at different stages: 1E39 exceeds what a float can hold and ends on the
  // settings screen, while 32767.5 and -3E9 load as floats and are refused only because they do
  // not round into 16 and 32 bits.
  struct Case {
    const char* name;
    // With nullopt no PELTARO.CFG is written at all.
    std::optional<std::string> settings;
    std::string users;
    std::string screen;
  } cases[] = {
      {"settings missing", std::nullopt, users, settingsScreen},
      {"four items", "USERS.DAT\r\nGUEST\r\n60\r\n100\r\n\x1a", users, settingsScreen},
      {"an item too large", settingsFile("USERS.DAT", "GUEST", "1E39", "100", "PW"), users,
       settingsScreen},
      {"not found", settingsFile("USERS.DAT", "BOB", "60", "100", "PW"), users,
       "Uh, I can't find a user by the REALNAME of BOB!!"},
      {"name only in record 1", settingsFile("USERS.DAT", "GUEST", "60", "100", "PW"),
       userFileBytes({"GUEST", "ALICE"}), harness::kNotFoundScreen},
      {"name only in a partial last record", settingsFile("USERS.DAT", "BOB", "60", "100", "PW"),
       userFileBytes({"A", "B", "BOB"}).substr(0, 2 * kUserRecordSize + 100),
       "Uh, I can't find a user by the REALNAME of BOB!!"},
      {"a name as edited by hand is not upper-cased",
       settingsFile("USERS.DAT", "Guest", "60", "100", "PW"), users,
       "Uh, I can't find a user by the REALNAME of Guest!!"},
      {"missing directory", settingsFile("NOPE\\USERS.DAT", "GUEST", "60", "100", "PW"), users,
       std::string(harness::kUserFileScreenStart) + "NOPE\\USERS.DAT where you specified......"},
      {"time left overflows", settingsFile("USERS.DAT", "GUEST", "32767.5", "100", "PW"), users,
       "The guest's time left in PELTARO.CFG, 32767.5, does not round into -32768 to 32767: no "
       "user record was changed."},
      {"credits overflow", settingsFile("USERS.DAT", "GUEST", "60", "-3E9", "PW"), users,
       "The guest's credits in PELTARO.CFG, -3E+09, do not round into -2147483648 to "
       "2147483647: no user record was changed."},
      {"password too long", settingsFile("USERS.DAT", "GUEST", "60", "100", std::string(21, 'P')),
       users,
       "The guest's password in PELTARO.CFG is longer than 20 characters: no user record was "
       "changed."},
      {"empty name", settingsFile("USERS.DAT", "", "60", "100", "PW"), users,
       "The guest's real name in PELTARO.CFG is empty: no user record was changed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so that no settings or user file of the previous case is found.
    WorkingDirectory dir;
    harness::writeFile(dir / "USERS.DAT", c.users);
    if (c.settings) harness::writeFile(dir / "PELTARO.CFG", *c.settings);
    ProgramRun run;
    run.run("");
    EXPECT_EQ(run.row(1), "");
    // A long message runs on over the next row.
    EXPECT_EQ(run.row(2) + (c.screen.size() > 80 ? run.row(3) : ""), c.screen);
    // The message is light red, and the attribute is back at 0x07 once the program has ended.
    EXPECT_EQ(run.console.screen().at(2, 1).attribute, 0x0C);
    EXPECT_EQ(run.console.attribute(), 0x07);
    EXPECT_EQ(harness::readFile(dir / "USERS.DAT"), c.users);
  }
}

// The fixed screen names the file its trap guards; the line under it names
// what really failed, before the two empty lines that end every screen.
TEST(UpdateRun, AFailureScreenNamesWhatReallyFailedUnderItsMessage) {
  const struct {
    const char* name;
    bool settingsIsDirectory;
    std::optional<std::string> settings;
    std::string screen;
    std::string cause;
  } cases[] = {
      {"settings missing", false, std::nullopt, harness::kSettingsScreen,
       "PELTARO.CFG could not be opened: No such file or directory"},
      {"settings a directory", true, std::nullopt, harness::kSettingsScreen,
       "PELTARO.CFG could not be opened: Is a directory"},
      // A file that ends early names the first item it lacks.
      {"settings empty", false, "", harness::kSettingsScreen,
       "PELTARO.CFG ended before the user file's path."},
      {"two items", false, "USERS.DAT\r\nGUEST\r\n", harness::kSettingsScreen,
       "PELTARO.CFG ended before the time left."},
      {"four items", false, "USERS.DAT\r\nGUEST\r\n60\r\n100\r\n\x1a", harness::kSettingsScreen,
       "PELTARO.CFG ended before the password."},
      // A number item that no single-precision number can hold.
      {"time left too large", false, "USERS.DAT\r\nGUEST\r\n1E39\r\n100\r\nPW\r\n",
       harness::kSettingsScreen,
       "PELTARO.CFG holds no readable number for the time left: 1E39 (Overflow)"},
      {"credits of a wrong type", false, "USERS.DAT\r\nGUEST\r\n60\r\n40000%\r\nPW\r\n",
       harness::kSettingsScreen,
       "PELTARO.CFG holds no readable number for the credits: 40000% (Type mismatch)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkingDirectory dir;
    if (c.settingsIsDirectory) std::filesystem::create_directory(dir / "PELTARO.CFG");
    if (c.settings) harness::writeFile(dir / "PELTARO.CFG", *c.settings);
    ProgramRun run;
    run.run("");
    EXPECT_EQ(run.row(2), c.screen);
    EXPECT_EQ(run.row(3), c.cause);
    EXPECT_EQ(run.console.screen().at(3, 1).attribute, 0x0C);
    EXPECT_EQ(run.row(4) + run.row(5), "");
    EXPECT_EQ(run.console.screen().cursorRow(), 6);
  }
}

// The scan reads the file in blocks of whole records: the first holds
// records 2 to `last`, the next `last` + 1 to `secondLast`. A guest at either
// edge of a block is found, and only the first one is changed.
TEST(UpdateRun, FindsTheFirstGuestWhereverItLiesInABlock) {
  constexpr int last = 1 + kRecordsPerBlock;
  constexpr int secondLast = 1 + 2 * kRecordsPerBlock;
  constexpr int kRecords = secondLast + 61;
  struct {
    std::vector<int> guests;
    int changed;  // 0: none, the guest is not found
  } const cases[] = {
      {{2}, 2},
      {{last}, last},
      {{last + 1}, last + 1},
      {{secondLast}, secondLast},
      {{secondLast + 1}, secondLast + 1},
      {{last, last + 1}, last},
      {{1, kRecords}, kRecords},
      {{1}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.changed);
    WorkingDirectory dir;
    std::string before;
    for (int number = 1; number <= kRecords; ++number) {
      const bool guest = std::find(c.guests.begin(), c.guests.end(), number) != c.guests.end();
      const UserRecord record = testing::makeRecord(number, guest ? "Guest" : "MEMBER");
      before.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    harness::writeFile(dir / "USERS.DAT", before);
    harness::writeFile(dir / "PELTARO.CFG",
                       settingsFile("USERS.DAT", "GUEST", " 60 ", " 100 ", "PW"));
    ProgramRun run;
    run.run("");
    const std::string after = harness::readFile(dir / "USERS.DAT");
    ASSERT_EQ(after.size(), before.size());
    for (int number = 1; number <= kRecords; ++number) {
      const bool same = recordBytes(after, number) == recordBytes(before, number);
      ASSERT_EQ(same, number != c.changed) << "record " << number;
    }
    EXPECT_EQ(run.row(9), c.changed == 0 ? "" : harness::kAllDone);
  }
}

// A real name with a comma, saved from an answer file, reads back whole: the
// run resets that guest and leaves the account named by the part before the
// comma alone.
TEST(UpdateRun, FindsAGuestWithACommaInTheNameTheDialogueSaved) {
  WorkingDirectory dir;
  const std::string before = userFileBytes({"OPERATOR", "DOE", "DOE, JOHN"});
  harness::writeFile(dir / "USERS.DAT", before);
  ProgramRun dialogue(/*outputIsConsole=*/false, /*inputIsConsole=*/false);
  dialogue.device.feedInput("users.dat\r\ndoe, john\r\n60\r\n100\r\nsecret\r\n");
  dialogue.run("CONFIG");
  ProgramRun update;
  update.run("");
  EXPECT_EQ(update.row(9), harness::kAllDone);

  const std::string after = harness::readFile(dir / "USERS.DAT");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_TRUE(recordBytes(after, 1) == recordBytes(before, 1));
  EXPECT_TRUE(recordBytes(after, 2) == recordBytes(before, 2)) << "the account DOE was changed";
  const std::string guest = recordBytes(after, 3);
  EXPECT_EQ(guest.substr(kPasswordOffset, kPasswordSize),
            std::string("\x06SECRET") + std::string(14, ' '));
  EXPECT_EQ(guest.substr(kTimeLeftOffset, 2), std::string("\x3c\x00", 2));
  EXPECT_EQ(guest.substr(kCreditsOffset, 4), std::string("\x64\x00\x00\x00", 4));
}

TEST(UpdateRun, MessageOfALongPathWrapsAndTheCursorFollows) {
  WorkingDirectory dir;
  const std::string path = "DATA\\" + std::string(26, 'X') + "\\USERS.DAT";  // 41 characters
  harness::writeFile(dir / "PELTARO.CFG", settingsFile(path, "GUEST", "60", "100", "PW"));
  ProgramRun run;
  run.run("");
  EXPECT_EQ(run.row(2), harness::kUserFileScreenStart + path);
  EXPECT_EQ(run.row(3), " where you specified......");
  EXPECT_EQ(run.row(4) + run.row(5), path + " could not be opened: No such file or directory");
  EXPECT_EQ(run.console.screen().cursorRow(), 8);
  EXPECT_EQ(run.console.screen().cursorColumn(), 1);
}

// Unlike a missing directory, a missing file is no failure: opening creates it, the search finds
// no record, and the empty file stays behind.
TEST(UpdateRun, AMissingUserFileIsCreatedEmptyAndNotFound) {
  WorkingDirectory dir;
  harness::writeFile(dir / "PELTARO.CFG", settingsFile("USERS.DAT", "GUEST", "60", "100", "PW"));
  ProgramRun run;
  run.run("");
  EXPECT_EQ(run.row(2), harness::kNotFoundScreen);
  EXPECT_EQ(harness::readFile(dir / "USERS.DAT"), "");
}

// Clearing the screen and setting colours leave no bytes in redirected output. The settings name
// the file in lower case, and it must still be found as USERS.DAT.
TEST(UpdateRun, RedirectedOutputGetsTheProgressLines) {
  WorkingDirectory dir;
  harness::writeFile(dir / "USERS.DAT", userFileBytes({"X", "GUEST"}));
  harness::writeFile(dir / "PELTARO.CFG", settingsFile("users.dat", "GUEST", "60", "100", "PW"));
  ProgramRun run(/*outputIsConsole=*/false);
  run.run("");
  EXPECT_EQ(run.device.output(),
            "\r\n- PELTARO v1.00 -  By Tambrelwicker\r\n\r\nReading the config file....\r\n"
            "Opening the Users.Dat file....\r\nSearching for the guest user....\r\n"
            "Updating the guest user's account....\r\n\r\nAll done!!!!\r\n");
}

}  // namespace
}  // namespace peltaro
