// Injected file faults over the two things the program writes: the settings
// file saved by the dialogue and the guest's record written by the update
// run. Whatever fails, the old file or the new one stands, nothing is left
// behind, the output tells a failure exactly when the change did not go
// through, and the exit code is 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "tests/faults/fault_run.h"
#include "tests/harness/run_command.h"
#include "userfile/user_record.h"

namespace peltaro::faults {
namespace {

// What a fault leaves behind.
enum class Outcome {
  Kept,         ///< the old file stands and the failure screen is shown
  Replaced,     ///< the fault was overcome: the new file and the success line
  Unconfirmed,  ///< the change is in the file but could not be made durable: failure shown
  Torn,         ///< the record is partly written and could not be put back: failure shown
};

const char* outcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Kept:
      return "kept";
    case Outcome::Replaced:
      return "replaced";
    case Outcome::Unconfirmed:
      return "unconfirmed";
    case Outcome::Torn:
      return "torn";
  }
  return "?";
}

struct FaultCase {
  FileFault fault;
  Outcome outcome;
};

std::string errorName(int error) {
  return error == 0 ? std::string("short transfer") : strerrordesc_np(error);
}

std::string describe(const FaultCase& row) {
  std::string text = row.fault.operation + " #" + std::to_string(row.fault.call) + " on " +
                     row.fault.path + ": " + errorName(row.fault.error);
  for (int error : row.fault.then) text += ", then " + errorName(error);
  return text + " -> " + outcomeName(row.outcome);
}

constexpr int kShort = 0;

constexpr const char* kTornLine =
    "The guest's record was left partly written: restore the file from a backup.";

// The user file after a record write that stopped after `stored` bytes of
// the guest's record.
std::string usersTorn(std::size_t stored) {
  const std::size_t guest = 2 * kUserRecordSize;
  std::string users = usersBefore();
  users.replace(guest, stored, usersAfter().substr(guest, stored));
  return users;
}

TEST(FileFaults, TheSaveKeepsTheOldFileOrPutsTheNewOneAndSaysWhich) {
  const FaultCase cases[] = {
      // Creating the temporary file.
      {{"open", "*PELTARO.CFG*", 1, EACCES}, Outcome::Kept},
      {{"open", "*PELTARO.CFG*", 1, ENOSPC}, Outcome::Kept},
      {{"open", "*PELTARO.CFG*", 1, EMFILE}, Outcome::Kept},
      // Writing it.
      {{"write", "*PELTARO.CFG*", 1, ENOSPC}, Outcome::Kept},
      {{"write", "*PELTARO.CFG*", 1, EIO}, Outcome::Kept},
      {{"write", "*PELTARO.CFG*", 0, kShort}, Outcome::Replaced},
      // Making it durable and closing it.
      {{"fsync", "*PELTARO.CFG*", 1, EIO}, Outcome::Kept},
      {{"fsync", "*PELTARO.CFG*", 1, ENOSPC}, Outcome::Kept},
      {{"close", "*PELTARO.CFG*", 1, EIO}, Outcome::Kept},
      // Putting it in place.
      {{"rename", "*PELTARO.CFG*", 1, EIO}, Outcome::Kept},
      {{"rename", "*PELTARO.CFG*", 1, EACCES}, Outcome::Kept},
      {{"rename", "*PELTARO.CFG*", 1, ENOSPC}, Outcome::Kept},
      // Syncing the directory once the new file is in place: a directory
      // that cannot be opened or a file system that cannot sync directories
      // does not undo the save; an I/O error leaves its durability unknown.
      {{"open", ".", 1, EACCES}, Outcome::Replaced},
      {{"fsync", ".", 1, EINVAL}, Outcome::Replaced},
      {{"fsync", ".", 1, EIO}, Outcome::Unconfirmed},
      // Looking the file up: only a name that is missing makes a new file,
      // and an error says nothing of what stands there.
      {{"stat", "*PELTARO.CFG", 0, EIO}, Outcome::Kept},
      // The existence check of the user file, before anything is written.
      {{"open", "*USERS.DAT", 1, EACCES}, Outcome::Kept},
      // Giving the new file the old one's owner and mode.
      {{"fchown", "*PELTARO.CFG*", 1, EIO}, Outcome::Kept},
      {{"fchmod", "*PELTARO.CFG*", 1, EIO}, Outcome::Kept},
      // A disk that fills up while the temporary is written.
      {{"write", "*PELTARO.CFG*", 1, kShort, {ENOSPC}}, Outcome::Kept},
      // A call that a signal interrupts is made again, whichever it is.
      {{"open", "*PELTARO.CFG*", 1, EINTR}, Outcome::Replaced},
      {{"write", "*PELTARO.CFG*", 1, EINTR}, Outcome::Replaced},
      {{"fchown", "*PELTARO.CFG*", 1, EINTR}, Outcome::Replaced},
      {{"fchmod", "*PELTARO.CFG*", 1, EINTR}, Outcome::Replaced},
      {{"fsync", "*PELTARO.CFG*", 1, EINTR}, Outcome::Replaced},
      {{"close", "*PELTARO.CFG*", 1, EINTR}, Outcome::Replaced},
      {{"rename", "*PELTARO.CFG*", 1, EINTR}, Outcome::Replaced},
      {{"open", ".", 1, EINTR}, Outcome::Replaced},
      {{"fsync", ".", 1, EINTR}, Outcome::Replaced},
      {{"open", "*USERS.DAT", 1, EINTR}, Outcome::Replaced},
      {{"read", "/dev/stdin", 1, EINTR}, Outcome::Replaced},
      {{"write", "/dev/stdout", 1, EINTR}, Outcome::Replaced},
      // Standard input and output left non-blocking by whoever shares them.
      {{"read", "/dev/stdin", 1, EAGAIN}, Outcome::Replaced},
      {{"write", "/dev/stdout", 1, EAGAIN}, Outcome::Replaced},
  };
  for (const FaultCase& row : cases) {
    SCOPED_TRACE(describe(row));
    TempDir dir;
    writeFile(dir / "USERS.DAT", usersBefore());
    writeFile(dir / "PELTARO.CFG", kOldSettings);
    Launch run = dialogueRun(dir.path());
    run.fault = row.fault;
    const RunResult result = runProgram(run);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_GE(result.faultsInjected, 1) << "the fault never struck";
    const bool saved = row.outcome != Outcome::Kept;
    EXPECT_EQ(readFile(dir / "PELTARO.CFG"), saved ? kDialogueSettings : kOldSettings);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"PELTARO.CFG", "USERS.DAT"}));
    EXPECT_EQ(holds(result.output, kUserFileScreen), row.outcome != Outcome::Replaced)
        << result.output;
    EXPECT_EQ(holds(result.output, kSavedLine), row.outcome == Outcome::Replaced) << result.output;
    EXPECT_EQ(readFile(dir / "USERS.DAT"), usersBefore());
  }
}

TEST(FileFaults, TheUpdateRunWritesTheWholeGuestRecordOrNothingAndSaysWhich) {
  struct UpdateCase {
    FaultCase row;
    const char* failureScreen;
  };
  const UpdateCase cases[] = {
      // Reading the settings.
      {{{"open", "*PELTARO.CFG", 1, EACCES}, Outcome::Kept}, kSettingsScreen},
      {{{"read", "*PELTARO.CFG", 1, EIO}, Outcome::Kept}, kSettingsScreen},
      {{{"read", "*PELTARO.CFG", 0, kShort}, Outcome::Replaced}, nullptr},
      // Opening the user file: the first refusal is met by the write-only
      // fallback, whose first read then fails.
      {{{"open", "*USERS.DAT", 1, EACCES}, Outcome::Kept}, kUserFileScreen},
      {{{"open", "*USERS.DAT", 0, EACCES}, Outcome::Kept}, kUserFileScreen},
      {{{"open", "*USERS.DAT", 1, ENFILE}, Outcome::Kept}, kUserFileScreen},
      // The scan: records 2 to 4 in one block (a read, then one that finds
      // the end), then the guest's record 3 again on its own. A block that
      // cannot be read is read again a record at a time, which a fault that
      // struck once lets through; a record that cannot be read fails.
      {{{"pread", "*USERS.DAT", 1, EIO}, Outcome::Replaced}, nullptr},
      {{{"pread", "*USERS.DAT", 2, EIO}, Outcome::Replaced}, nullptr},
      {{{"pread", "*USERS.DAT", 3, EIO}, Outcome::Kept}, kUserFileScreen},
      {{{"pread", "*USERS.DAT", 0, EIO}, Outcome::Kept}, kUserFileScreen},
      {{{"pread", "*USERS.DAT", 0, kShort}, Outcome::Replaced}, nullptr},
      // Writing the record back.
      {{{"pwrite", "*USERS.DAT", 1, EIO}, Outcome::Kept}, kUserFileScreen},
      {{{"pwrite", "*USERS.DAT", 1, ENOSPC}, Outcome::Kept}, kUserFileScreen},
      {{{"pwrite", "*USERS.DAT", 1, EFBIG}, Outcome::Kept}, kUserFileScreen},
      {{{"pwrite", "*USERS.DAT", 0, kShort}, Outcome::Replaced}, nullptr},
      // Making it durable and closing the file: the record stands in the file
      // but the run cannot promise it, so it does not say "All done!!!!".
      {{{"fdatasync", "*USERS.DAT", 1, EIO}, Outcome::Unconfirmed}, kUserFileScreen},
      {{{"fdatasync", "*USERS.DAT", 1, ENOSPC}, Outcome::Unconfirmed}, kUserFileScreen},
      {{{"close", "*USERS.DAT", 1, EIO}, Outcome::Unconfirmed}, kUserFileScreen},
      // Closing the settings after reading them is part of reading them.
      {{{"close", "*PELTARO.CFG", 1, EIO}, Outcome::Kept}, kSettingsScreen},
      // A record write that stops part way: what it stored is put back...
      {{{"pwrite", "*USERS.DAT", 1, kShort, {ENOSPC}}, Outcome::Kept}, kUserFileScreen},
      {{{"pwrite", "*USERS.DAT", 1, kShort, {EIO}}, Outcome::Kept}, kUserFileScreen},
      // ... and where that fails too, the screen says that the record is torn.
      {{{"pwrite", "*USERS.DAT", 1, kShort, {EIO, EIO}}, Outcome::Torn}, kTornLine},
      // A call that a signal interrupts is made again, whichever it is.
      {{{"open", "*PELTARO.CFG", 1, EINTR}, Outcome::Replaced}, nullptr},
      {{{"read", "*PELTARO.CFG", 1, EINTR}, Outcome::Replaced}, nullptr},
      {{{"close", "*PELTARO.CFG", 1, EINTR}, Outcome::Replaced}, nullptr},
      {{{"open", "*USERS.DAT", 1, EINTR}, Outcome::Replaced}, nullptr},
      {{{"pread", "*USERS.DAT", 1, EINTR}, Outcome::Replaced}, nullptr},
      {{{"pwrite", "*USERS.DAT", 1, EINTR}, Outcome::Replaced}, nullptr},
      {{{"fdatasync", "*USERS.DAT", 1, EINTR}, Outcome::Replaced}, nullptr},
      {{{"close", "*USERS.DAT", 1, EINTR}, Outcome::Replaced}, nullptr},
      {{{"write", "/dev/stdout", 1, EINTR}, Outcome::Replaced}, nullptr},
      {{{"write", "/dev/stdout", 1, EAGAIN}, Outcome::Replaced}, nullptr},
  };
  for (const UpdateCase& test : cases) {
    const FaultCase& row = test.row;
    SCOPED_TRACE(describe(row));
    TempDir dir;
    writeFile(dir / "USERS.DAT", usersBefore());
    writeFile(dir / "PELTARO.CFG", kDialogueSettings);
    Launch run;
    run.directory = dir.path();
    run.fault = row.fault;
    const RunResult result = runProgram(run);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_GE(result.faultsInjected, 1) << "the fault never struck";
    const std::string users = readFile(dir / "USERS.DAT");
    // The short transfer of the torn rows stores half of the record.
    EXPECT_EQ(users, row.outcome == Outcome::Kept   ? usersBefore()
                     : row.outcome == Outcome::Torn ? usersTorn(kUserRecordSize / 2)
                                                    : usersAfter());
    EXPECT_EQ(holds(result.output, kUpdatedLine), row.outcome == Outcome::Replaced)
        << result.output;
    EXPECT_EQ(holds(result.output, kTornLine), row.outcome == Outcome::Torn) << result.output;
    if (test.failureScreen != nullptr) {
      EXPECT_TRUE(holds(result.output, test.failureScreen)) << result.output;
    }
    EXPECT_EQ(readFile(dir / "PELTARO.CFG"), kDialogueSettings);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"PELTARO.CFG", "USERS.DAT"}));
  }
}

// A termination signal during the update run with no terminal at all (as
// under cron), and on no terminal with TERM=dumb, right after each call the
// run makes on the user file (the rows come from a traced run): one that
// comes before the record's write begins ends the run with the user file as
// it was; one that comes once the write has begun (reading back the bytes it
// replaces, the write, its sync, the close) waits until the record is
// written, synced and reported. Either way the program then dies of the
// signal.
TEST(FileFaults, ATerminationSignalWithoutATerminalEndsTheUpdateRunWhole) {
  TempDir traced;
  writeFile(traced / "USERS.DAT", usersBefore());
  writeFile(traced / "PELTARO.CFG", kDialogueSettings);
  Launch plain;
  plain.directory = traced.path();
  plain.fault = noFaultOn("*USERS.DAT");
  plain.traceCalls = true;
  const std::vector<TracedCall> calls = runProgram(plain).calls;
  const auto write = std::find_if(calls.begin(), calls.end(), [](const TracedCall& call) {
    return call.operation == "pwrite";
  });
  ASSERT_NE(write, calls.end()) << "the update run wrote nothing";
  auto writeBegins = write;
  if (writeBegins != calls.begin() && writeBegins[-1].operation == "pread" &&
      writeBegins[-1].offset == write->offset) {
    --writeBegins;
  }
  for (auto call = calls.begin(); call != calls.end(); ++call) {
    const bool written = call >= writeBegins;
    SCOPED_TRACE(testing::Message()
                 << call->operation << " " << call->call << " at " << call->offset);
    for (const char* term : {"", "dumb"}) {
      SCOPED_TRACE(std::string("TERM=") + term);
      TempDir dir;
      writeFile(dir / "USERS.DAT", usersBefore());
      writeFile(dir / "PELTARO.CFG", kDialogueSettings);
      Launch run;
      run.directory = dir.path();
      run.fault = FileFault{call->operation, "*USERS.DAT", call->call, 0, {}, FaultAction::Term};
      run.environment = {{"TERM", term}};
      const RunResult result = runProgram(run);
      EXPECT_EQ(result.faultsInjected, 1);
      EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.output;
      EXPECT_EQ(holds(result.output, kUpdatedLine), written) << result.output;
      EXPECT_EQ(readFile(dir / "USERS.DAT"), written ? usersAfter() : usersBefore());
      EXPECT_FALSE(holds(result.output, kUserFileScreen)) << result.output;
    }
  }
}

// A real full disk: a small tmpfs filled to the last block. The save fails
// cleanly; the update run, which only overwrites bytes in place, succeeds.
TEST(FileFaults, AFullFileSystem) {
  if (auto reason = cannotMountTmpfs()) GTEST_SKIP() << *reason;
  TempDir outside;
  TempDir results;
  std::filesystem::create_directory(outside / "disk");
  writeFile(outside / "USERS.DAT", usersBefore());
  // The save would write other values than these, which the update run uses.
  writeFile(outside / "PELTARO.CFG", kDialogueSettings);
  writeFile(outside / "input", "users.dat\nguest\n5\n7\nnew\ny");
  const std::string binary = harness::shellQuote(PELTARO_BINARY);
  const std::string keep = harness::shellQuote(results.path().string());
  const auto run = runOnFullDisk({
      .disk = outside / "disk",
      .files = {outside / "USERS.DAT", outside / "PELTARO.CFG"},
      .prepare = "",
      .steps = binary + " CONFIG < ../input > " + keep + "/save-output; echo $? > " + keep +
               "/save-exit\n"
               "cp PELTARO.CFG " +
               keep + "/PELTARO.CFG\nls > " + keep + "/listing\n" + binary + " < /dev/null > " +
               keep + "/update-output; echo $? > " + keep + "/update-exit\ncp USERS.DAT " + keep +
               "/USERS.DAT\n",
  });
  ASSERT_EQ(run.exitCode, 0) << run.errors;

  EXPECT_EQ(readFile(results / "save-exit"), "0\n");
  EXPECT_TRUE(holds(readFile(results / "save-output"), kUserFileScreen));
  EXPECT_EQ(readFile(results / "PELTARO.CFG"), kDialogueSettings);
  EXPECT_EQ(readFile(results / "listing"), "PELTARO.CFG\nUSERS.DAT\nfiller\n");

  EXPECT_EQ(readFile(results / "update-exit"), "0\n");
  EXPECT_TRUE(holds(readFile(results / "update-output"), kUpdatedLine));
  EXPECT_EQ(readFile(results / "USERS.DAT"), usersAfter());
}

}  // namespace
}  // namespace peltaro::faults
