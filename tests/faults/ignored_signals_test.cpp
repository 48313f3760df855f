// A HUP the parent set to be ignored, as nohup does, stays ignored while the
// program saves its settings or writes the guest's record, the work during
// which it records the ending signals that nothing else handles: sent right
// in the middle of that work, it changes nothing. So without a terminal and
// on one that only prints lines, where no terminal handles the signals.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "tests/faults/fault_run.h"
#include "tests/harness/run_command.h"
#include "tests/harness/screen_texts.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/tmux_terminal.h"

namespace peltaro::faults {
namespace {

using harness::shellQuote;

constexpr std::chrono::milliseconds kWait{30000};

enum class Work { Save, RecordWrite };
enum class Output { NoTerminal, PlainLinesTerminal };

// The HUP comes right after the save's first write, to the temporary that
// replaces the settings file, or right after the guest's record is written.
FileFault hangUpAfterAWrite(Work work) {
  FileFault fault = work == Work::Save ? FileFault{.operation = "write", .path = "*PELTARO.CFG*"}
                                       : FileFault{.operation = "pwrite", .path = "*USERS.DAT"};
  fault.action = FaultAction::Hup;
  return fault;
}

// What a run left: its exit code, whether it said it was done, and how often
// the HUP was sent.
struct Outcome {
  int exitCode = -1;
  bool done = false;
  int hangUpsSent = 0;
};

Outcome runWithoutATerminal(Work work, const std::filesystem::path& dir) {
  Launch launch = dialogueRun(dir);
  if (work == Work::RecordWrite) {
    launch.arguments.clear();
    launch.input.reset();
  }
  launch.fault = hangUpAfterAWrite(work);
  launch.hangUpIgnored = true;
  const RunResult result = runProgram(launch);
  return {result.exitCode, holds(result.output, work == Work::Save ? kSavedLine : kUpdatedLine),
          result.faultsInjected};
}

Outcome runOnAPlainLinesTerminal(Work work, const std::filesystem::path& dir) {
  TempDir own;
  const std::filesystem::path log = own / "faults";
  std::string environment;
  for (const auto& [name, value] : faultVariables(hangUpAfterAWrite(work), log)) {
    environment += " " + name + "=" + shellQuote(value);
  }
  harness::TmuxOptions options;
  options.command = "trap '' HUP; exec env" + environment + " " + shellQuote(PELTARO_BINARY) +
                    (work == Work::Save ? " CONFIG" : "");
  options.workingDirectory = dir;
  options.term = "dumb";
  harness::TmuxTerminal terminal(options);
  if (work == Work::Save) {
    EXPECT_TRUE(terminal.waitFor("Unsupported Video Mode", kWait));
    for (const char* field : {"users.dat", "guest", "60", "100", "pw"}) {
      terminal.sendText(field);
      terminal.sendKeys("Enter");
    }
    EXPECT_TRUE(terminal.waitFor(kQuestion, kWait));
    terminal.sendText("y");
    terminal.sendKeys("Enter");
  }
  if (!terminal.waitForExit(kWait)) return {};
  const std::string sent = std::filesystem::exists(log) ? readFile(log) : "";
  return {terminal.exitCode(), terminal.capture().contains(harness::kAllDone),
          static_cast<int>(std::count(sent.begin(), sent.end(), '\n'))};
}

TEST(IgnoredSignals, AHupToASaveOrARecordWriteUnderNohupChangesNothing) {
  PELTARO_SKIP_WITHOUT_TMUX();
  const struct {
    Work work;
    Output output;
  } cases[] = {
      {Work::Save, Output::NoTerminal},
      {Work::Save, Output::PlainLinesTerminal},
      {Work::RecordWrite, Output::NoTerminal},
      {Work::RecordWrite, Output::PlainLinesTerminal},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::Message()
                 << (row.work == Work::Save ? "the save" : "the record's write")
                 << (row.output == Output::NoTerminal ? " without a terminal"
                                                      : " on a plain-lines terminal"));
    TempDir dir;
    writeFile(dir / "USERS.DAT", row.work == Work::Save ? "" : usersBefore());
    writeFile(dir / "PELTARO.CFG", row.work == Work::Save ? kOldSettings : kDialogueSettings);

    const Outcome outcome = row.output == Output::NoTerminal
                                ? runWithoutATerminal(row.work, dir.path())
                                : runOnAPlainLinesTerminal(row.work, dir.path());
    EXPECT_EQ(outcome.hangUpsSent, 1);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.done);
    if (row.work == Work::Save) {
      EXPECT_EQ(readFile(dir / "PELTARO.CFG"), kDialogueSettings);
    } else {
      EXPECT_TRUE(readFile(dir / "USERS.DAT") == usersAfter()) << "the guest's record not written";
    }
  }
}

}  // namespace
}  // namespace peltaro::faults
