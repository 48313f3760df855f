// A termination signal during long work on a real terminal (tmux) ends the
// program promptly, as it would while waiting for a key: during the scan of
// a large user file and between the steps of a save, with nothing saved that
// was not already complete, the terminal given back and death by the signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/faults/fault_run.h"
#include "tests/harness/polling.h"
#include "tests/harness/process_state.h"
#include "tests/harness/run_command.h"
#include "tests/harness/screen_texts.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/tmux_terminal.h"
#include "userfile/user_record.h"

namespace peltaro::faults {
namespace {

using harness::shellQuote;
using harness::TmuxTerminal;
using std::chrono::milliseconds;

constexpr milliseconds kWait{30000};
constexpr milliseconds kPoll{10};

// Records up to the last one a 32-bit offset reaches, and one more: a scan
// for a name that is not there reads about 4 GiB, all of it holes.
constexpr std::uintmax_t kLargeFileRecords = 2740887;

std::string programCommand(const TempDir& dir, const std::string& environment,
                           const std::string& arguments) {
  return "sh -c " +
         shellQuote("echo $$ > " + shellQuote((dir / "pid").string()) + "; ulimit -c 0; exec env " +
                    environment + " " + shellQuote(PELTARO_BINARY) + " " + arguments);
}

pid_t programId(const TempDir& dir) { return harness::processIdIn(dir / "pid", kWait); }

// Holds the program inside one file operation, so that a signal surely comes
// in the middle of the work: before the interposer carries out the chosen
// call, it writes its log line to a FIFO that nobody reads until the program
// is let go.
class HeldCall {
 public:
  HeldCall(const std::string& operation, const char* path, int call)
      : fifo_(own_ / "faults"), trace_(own_ / "trace") {
    if (::mkfifo(fifo_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
    environment_ = "LD_PRELOAD=" + shellQuote(PELTARO_FAULT_INTERPOSER_PATH) +
                   " ASAN_OPTIONS=verify_asan_link_order=0 PELTARO_FAULT_OPERATION=" + operation +
                   " PELTARO_FAULT_PATH=" + shellQuote(path) +
                   " PELTARO_FAULT_CALL=" + std::to_string(call) +
                   " PELTARO_FAULT_ACTION=hold PELTARO_FAULT_LOG=" + shellQuote(fifo_.string()) +
                   " PELTARO_FAULT_TRACE=" + shellQuote(trace_.string());
  }
  ~HeldCall() {
    if (reader_ >= 0) ::close(reader_);
  }

  /// The calls the program made on the path's files, the held one among them.
  std::vector<TracedCall> calls() const {
    return std::filesystem::exists(trace_) ? tracedCalls(harness::readFile(trace_))
                                           : std::vector<TracedCall>{};
  }

  /// The variables that start the program with the interposer.
  const std::string& environment() const { return environment_; }

  /// Waits until `pid` is held, sends it TERM there and lets it go on, so
  /// that the signal is pending when the held call returns.
  testing::AssertionResult terminateWhenHeld(pid_t pid) {
    if (testing::AssertionResult held = reached(pid); !held) return held;
    if (::kill(pid, SIGTERM) != 0) {
      return testing::AssertionFailure() << "kill: " << std::strerror(errno);
    }
    release();
    return testing::AssertionSuccess();
  }

 private:
  // Waits until `pid` is held (in the open of the FIFO).
  testing::AssertionResult reached(pid_t pid) const {
    if (harness::pollUntil([pid] { return harness::sleepingIn(pid) == SYS_openat; }, kWait,
                           kPoll)) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the call was never held";
  }

  // Lets the held program go on.
  void release() { reader_ = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

  TempDir own_;
  std::filesystem::path fifo_;
  std::filesystem::path trace_;
  std::string environment_;
  int reader_ = -1;
};

// The program in `dir` on a real terminal, started with the held call's interposer.
harness::TmuxOptions heldProgram(const TempDir& dir, const HeldCall& held,
                                 const std::string& arguments) {
  harness::TmuxOptions options;
  options.command = programCommand(dir, held.environment(), arguments);
  options.workingDirectory = dir.path();
  return options;
}

// The program died of TERM and gave the terminal's modes back.
void expectEndedByTerm(const TmuxTerminal& terminal) {
  ASSERT_TRUE(terminal.waitForExit(kWait));
  EXPECT_EQ(terminal.exitCode(), 128 + SIGTERM);
  EXPECT_EQ(terminal.sttyAfter(), terminal.sttyBefore());
}

// Held at the hundredth read of the user file, far from its end.
TEST(PromptEnding, TermDuringTheScanOfALargeUserFile) {
  PELTARO_SKIP_WITHOUT_TMUX();
  TempDir dir;
  HeldCall held("pread", "USERS.DAT", 100);
  const std::filesystem::path users = dir / "USERS.DAT";
  harness::writeFile(users, "");
  std::filesystem::resize_file(users, kLargeFileRecords * kUserRecordSize);
  harness::writeFile(dir / "PELTARO.CFG", settingsFile("USERS.DAT", "NOBODY HERE", 60, 100, "PW"));
  TmuxTerminal terminal(heldProgram(dir, held, ""));
  ASSERT_TRUE(held.terminateWhenHeld(programId(dir)));

  ASSERT_NO_FATAL_FAILURE(expectEndedByTerm(terminal));
  EXPECT_FALSE(terminal.capture().contains("Whoops"));
  EXPECT_TRUE(terminal.cursor().visible);
  struct stat status {};
  ASSERT_EQ(::stat(users.c_str(), &status), 0);
  EXPECT_EQ(static_cast<std::uintmax_t>(status.st_size), kLargeFileRecords * kUserRecordSize);
  EXPECT_EQ(status.st_blocks, 0) << "something was written";
}

// The calls a run without a terminal makes on files matching `path`, the
// same calls in the same order as on a terminal, where nothing else opens
// those files.
std::vector<TracedCall> callsOf(Launch launch, const char* path) {
  launch.fault = noFaultOn(path);
  launch.traceCalls = true;
  return runProgram(launch).calls;
}

bool isRead(const TracedCall& call) {
  return call.operation == "read" || call.operation == "pread";
}

constexpr const char* kUsersPath = "*USERS.DAT";

// Held in each read of the update run before the guest's record is written,
// a row each, or in that write itself: the reads end before the write, with
// the file as it was; the write goes on to the end of the report first.
// So on a full terminal, whose handlers record the signal, and on one that
// only prints lines, which installs none.
TEST(PromptEnding, TermBeforeOrDuringTheRecordWrite) {
  PELTARO_SKIP_WITHOUT_TMUX();
  TempDir traced;
  harness::writeFile(traced / "USERS.DAT", usersBefore());
  harness::writeFile(traced / "PELTARO.CFG", kDialogueSettings);
  Launch update;
  update.directory = traced.path();
  const std::vector<TracedCall> calls = callsOf(update, kUsersPath);
  const auto write = std::find_if(calls.begin(), calls.end(), [](const TracedCall& call) {
    return call.operation == "pwrite";
  });
  ASSERT_NE(write, calls.end()) << "the update run wrote nothing";
  // The write begins by reading back the bytes it replaces, at its own offset.
  auto readsEnd = write;
  if (readsEnd != calls.begin() && isRead(readsEnd[-1]) && readsEnd[-1].offset == write->offset) {
    --readsEnd;
  }
  struct Row {
    TracedCall call;
    bool written;
  };
  std::vector<Row> rows;
  for (auto call = calls.begin(); call != readsEnd; ++call) {
    if (isRead(*call)) rows.push_back({*call, false});
  }
  ASSERT_GE(rows.size(), 2U) << "the block read and the guest's read again";
  rows.push_back({*write, true});

  for (const Row& row : rows) {
    for (const char* term : {"", "TERM=dumb"}) {
      SCOPED_TRACE(testing::Message() << row.call.operation << " " << row.call.call << " at "
                                      << row.call.offset << " " << term);
      TempDir dir;
      HeldCall held(row.call.operation, kUsersPath, row.call.call);
      harness::writeFile(dir / "USERS.DAT", usersBefore());
      harness::writeFile(dir / "PELTARO.CFG", kDialogueSettings);
      harness::TmuxOptions options = heldProgram(dir, held, "");
      options.command = programCommand(dir, held.environment() + " " + term, "");
      TmuxTerminal terminal(options);
      ASSERT_TRUE(held.terminateWhenHeld(programId(dir)));

      ASSERT_NO_FATAL_FAILURE(expectEndedByTerm(terminal));
      EXPECT_EQ(terminal.capture().contains(harness::kAllDone), row.written);
      const std::string users = harness::readFile(dir / "USERS.DAT");
      EXPECT_TRUE(users == (row.written ? usersAfter() : usersBefore()))
          << (row.written ? "not written" : "written");
    }
  }
}

constexpr const char* kSavePath = "*PELTARO.CFG*";

// Held in each call the save makes on the settings file and its temporary,
// a row each: before the rename the old file stays and the temporary goes;
// from the rename on, the new file is in place. So on a full terminal and on
// one that only prints lines, where the terminal's own handlers are not
// installed.
TEST(PromptEnding, TermDuringTheSaveLeavesTheOldFileOrTheNewOne) {
  PELTARO_SKIP_WITHOUT_TMUX();
  TempDir traced;
  harness::writeFile(traced / "USERS.DAT", "");
  harness::writeFile(traced / "PELTARO.CFG", kOldSettings);
  const std::vector<TracedCall> calls = callsOf(dialogueRun(traced.path()), kSavePath);
  ASSERT_EQ(harness::readFile(traced / "PELTARO.CFG"), kDialogueSettings);
  ASSERT_TRUE(std::any_of(calls.begin(), calls.end(),
                          [](const TracedCall& call) { return call.operation == "rename"; }));

  bool renamed = false;
  for (const TracedCall& call : calls) {
    renamed = renamed || call.operation == "rename";
    for (const bool plainLines : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << call.operation << " " << call.call << (plainLines ? " TERM=dumb" : ""));
      TempDir dir;
      HeldCall held(call.operation, kSavePath, call.call);
      harness::writeFile(dir / "USERS.DAT", "");
      harness::writeFile(dir / "PELTARO.CFG", kOldSettings);
      harness::TmuxOptions options = heldProgram(dir, held, "CONFIG");
      if (plainLines) {
        options.command = programCommand(dir, held.environment() + " TERM=dumb", "CONFIG");
      }
      TmuxTerminal terminal(options);
      ASSERT_TRUE(
          terminal.waitFor(plainLines ? "Unsupported Video Mode" : harness::kFormShown, kWait));
      for (const char* field : {"users.dat", "guest", "60", "100", "pw"}) {
        terminal.sendText(field);
        terminal.sendKeys("Enter");
      }
      ASSERT_TRUE(terminal.waitFor(kQuestion, kWait));
      const pid_t pid = programId(dir);
      terminal.sendText("y");
      if (plainLines) terminal.sendKeys("Enter");
      ASSERT_TRUE(held.terminateWhenHeld(pid));

      ASSERT_NO_FATAL_FAILURE(expectEndedByTerm(terminal));
      EXPECT_EQ(harness::readFile(dir / "PELTARO.CFG"), renamed ? kDialogueSettings : kOldSettings);
      EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"PELTARO.CFG", "USERS.DAT", "pid"}));
      if (!plainLines) {
        EXPECT_TRUE(terminal.cursor().visible);
      }
      // Nothing more is made durable once the signal has come: no sync and
      // no rename after the held call.
      const std::vector<TracedCall> made = held.calls();
      const auto heldAt = std::find_if(made.begin(), made.end(), [&](const TracedCall& other) {
        return other.operation == call.operation && other.call == call.call;
      });
      ASSERT_NE(heldAt, made.end());
      for (auto later = heldAt + 1; later != made.end(); ++later) {
        EXPECT_TRUE(later->operation != "fsync" && later->operation != "fdatasync" &&
                    later->operation != "rename")
            << later->operation << " after the signal";
      }
    }
  }
}

}  // namespace
}  // namespace peltaro::faults
