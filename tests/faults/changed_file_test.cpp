// Another program changes the user file while the update run works on it:
// between the block that found the guest and the guest's record read again
// just before the write. The interposer makes the change right before that
// read, so the run sees the world change between its two steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "tests/faults/fault_run.h"
#include "tests/harness/run_command.h"
#include "userfile/user_record.h"

namespace peltaro::faults {
namespace {

constexpr long kGuestStart = 2 * static_cast<long>(kUserRecordSize);

// usersBefore() up to the guest (record 3), so that nothing after it can be
// found instead.
std::string usersEndingWithGuest() { return usersBefore().substr(0, 3 * kUserRecordSize); }

// Where two files' bytes first differ, for a message shorter than both.
std::string firstDifference(const std::string& got, const std::string& wanted) {
  const auto at = std::mismatch(got.begin(), got.end(), wanted.begin(), wanted.end());
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(wanted.size()) +
         ", first difference at byte " + std::to_string(at.first - got.begin());
}

Launch updateRun(const TempDir& dir) {
  writeFile(dir / "USERS.DAT", usersEndingWithGuest());
  writeFile(dir / "PELTARO.CFG", kDialogueSettings);
  Launch launch;
  launch.directory = dir.path();
  return launch;
}

// The number of the read that takes the guest's record on its own, found in
// a run that changes nothing: the first read of one record at its offset.
std::optional<int> reReadOfTheGuest() {
  TempDir dir;
  Launch launch = updateRun(dir);
  launch.fault = noFaultOn("*USERS.DAT");
  launch.traceCalls = true;
  const RunResult traced = runProgram(launch);
  for (const TracedCall& call : traced.calls) {
    if (call.operation == "pread" && call.offset == kGuestStart && call.count == kUserRecordSize) {
      return call.call;
    }
  }
  return std::nullopt;
}

TEST(ChangedFile, TheGuestsRecordIsComparedAgainAfterItsReRead) {
  const std::optional<int> reRead = reReadOfTheGuest();
  ASSERT_TRUE(reRead) << "no read of the guest's record on its own";

  const std::string renamed = "\x05OTHER";
  const long hostByte = kGuestStart + 1000;
  ASSERT_FALSE(isGuestField(static_cast<std::size_t>(hostByte)));
  const long cut = kGuestStart + 100;

  std::string afterRename = usersEndingWithGuest();
  afterRename.replace(static_cast<std::size_t>(kGuestStart) + kRealNameOffset, renamed.size(),
                      renamed);
  std::string afterHostByte = usersAfter().substr(0, 3 * kUserRecordSize);
  afterHostByte[static_cast<std::size_t>(hostByte)] = '\x7e';

  const struct {
    const char* change;
    FileChange how;
    const char* shows;
    std::string usersAfter;
  } cases[] = {
      // The other program's change stays; the record is no longer the guest's.
      {"the guest renamed",
       {kGuestStart + static_cast<long>(kRealNameOffset), renamed, std::nullopt},
       kNotFoundScreen,
       afterRename},
      // The write sets the guest's fields and keeps the host's byte.
      {"a host byte of the guest's record changed",
       {hostByte, "\x7e", std::nullopt},
       kUpdatedLine,
       afterHostByte},
      // The record is no longer whole: nothing is written, the size stays.
      {"the file cut inside the guest's record",
       {-1, "", cut},
       kNotFoundScreen,
       usersEndingWithGuest().substr(0, static_cast<std::size_t>(cut))},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.change);
    TempDir dir;
    Launch launch = updateRun(dir);
    launch.fault = FileFault{"pread", "*USERS.DAT", *reRead, 0, {}, FaultAction::Change, row.how};
    const RunResult result = runProgram(launch);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.faultsInjected, 1);
    EXPECT_TRUE(holds(result.output, row.shows)) << result.output;
    const std::string users = readFile(dir / "USERS.DAT");
    EXPECT_TRUE(users == row.usersAfter) << firstDifference(users, row.usersAfter);
  }
}

}  // namespace
}  // namespace peltaro::faults
