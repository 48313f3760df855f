#include "app/program.h"

#include <gtest/gtest.h>

#include <csignal>
#include <new>
#include <string>
#include <utility>

#include "platform/failure.h"
#include "platform/termination.h"
#include "testing/program_fixture.h"
#include "tests/harness/screen_texts.h"

namespace peltaro {
namespace {

using testing::WorkingDirectory;

// A device that fails once, the first time the screen is shown.
class FailingDevice : public MemoryDevice {
 public:
  void present(const Screen& screen) override {
    if (!failed_) {
      failed_ = true;
      throw std::bad_alloc();
    }
    MemoryDevice::present(screen);
  }

 private:
  bool failed_ = false;
};

TEST(Program, AnExceptionWithNoTrapBecomesTheUntrappedReport) {
  WorkingDirectory dir;
  FailingDevice device;
  TextConsole console(device);
  Program program(console);
  device.pauseTyping();
  device.typeText("x");  // after the pause, for "Hit any key"
  EXPECT_EQ(program.run("").signal, 0);
  // The banner's first line end failed before any trap was armed.
  EXPECT_EQ(rowText(console.screen(), 2), "Out of memory in program");
  EXPECT_EQ(rowText(console.screen(), 4), harness::kHitAnyKey);
  EXPECT_EQ(device.keysLeft(), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir / "PELTARO.CFG"));
}

// A device whose first showing of the screen fails with `failure`.
class FailingOnceDevice : public MemoryDevice {
 public:
  explicit FailingOnceDevice(Failure failure) : failure_(std::move(failure)) {}
  void present(const Screen& screen) override {
    if (!failed_) {
      failed_ = true;
      throw failure_;
    }
    MemoryDevice::present(screen);
  }

 private:
  Failure failure_;
  bool failed_ = false;
};

// What the operator reads for each kind of failure that no trap catches:
// the program's words for it, the operation and the file.
TEST(Program, EachKindOfFailureIsReportedInTheProgramsWords) {
  const struct {
    FailureKind kind;
    const char* words;
  } cases[] = {
      // The program's own failures.
      {FailureKind::IllegalFunctionCall, "Illegal function call"},
      {FailureKind::InputPastEnd, "Input past end of file"},
      {FailureKind::Overflow, "Overflow"},
      {FailureKind::TypeMismatch, "Type mismatch"},
      // The file failures.
      {FailureKind::PathNotFound, "Path not found"},
      {FailureKind::CannotCreate, "Cannot create file"},
      {FailureKind::AccessError, "Path/File access error"},
      {FailureKind::BadRecordNumber, "Bad record number"},
      {FailureKind::ReadWriteError, "Device I/O error"},
      {FailureKind::DiskFull, "Disk full"},
      {FailureKind::OutOfMemory, "Out of memory"},
      {FailureKind::Internal, "Internal error"},
      {FailureKind::PartlyWritten, "Record partly written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    WorkingDirectory dir;
    FailingOnceDevice device(Failure(c.kind, "open", "USERS.DAT"));
    TextConsole console(device);
    Program program(console);
    device.pauseTyping();
    device.typeText("x");
    program.run("");
    EXPECT_EQ(rowText(console.screen(), 2), std::string(c.words) + " in open (USERS.DAT)");
  }
}

// A device on which the screen can never be shown.
class BrokenDevice : public MemoryDevice {
 public:
  void present(const Screen&) override { throw std::bad_alloc(); }
};

TEST(Program, AFailureWhileReportingAFailureEndsTheProgramWithOneReport) {
  WorkingDirectory dir;
  BrokenDevice device;
  TextConsole console(device);
  Program program(console);
  device.typeText("x");
  EXPECT_EQ(program.run("").signal, 0);
  // The report's own line end fails too: it is not reported again.
  EXPECT_EQ(rowText(console.screen(), 2), "Out of memory in program");
  EXPECT_EQ(rowText(console.screen(), 3), "");
  EXPECT_EQ(device.keysLeft(), 1u);
}

// A device that is asked to end, as by a termination signal, once the
// screen shows `marker` on a row.
class TerminatingDevice : public MemoryDevice {
 public:
  explicit TerminatingDevice(std::string marker) : marker_(std::move(marker)) {}
  void present(const Screen& screen) override {
    for (int row = 1; row <= kScreenRows; ++row) {
      if (rowText(screen, row) == marker_) throw TerminationRequest{SIGHUP};
    }
    MemoryDevice::present(screen);
  }

 private:
  std::string marker_;
};

TEST(Program, ATerminationRequestDuringTheScanEndsAsASignalWithTheFileClosed) {
  WorkingDirectory dir;
  const std::string users = testing::userFileBytes({"OPERATOR", "GUEST"});
  harness::writeFile(dir / "USERS.DAT", users);
  harness::writeFile(dir / "PELTARO.CFG", "USERS.DAT\r\nGUEST\r\n 60 \r\n 100 \r\nPW\r\n");
  TerminatingDevice device("Searching for the guest user....");
  TextConsole console(device);
  Program program(console);
  EXPECT_EQ(program.run("").signal, SIGHUP);
  EXPECT_FALSE(program.userFile().isOpen());
  EXPECT_EQ(harness::readFile(dir / "USERS.DAT"), users);
  // No failure screen and no report: the screen stays as the scan left it.
  EXPECT_EQ(rowText(console.screen(), 6), "Searching for the guest user....");
  EXPECT_EQ(rowText(console.screen(), 7), "");
}

TEST(Program, RedirectedInputEndingInAFieldShowsTheTrapsScreen) {
  WorkingDirectory dir;
  harness::writeFile(dir / "USERS.DAT", "");
  testing::ProgramRun run(/*outputIsConsole=*/true, /*inputIsConsole=*/false);
  run.device.feedInput("users.dat\n");
  run.run("CONFIG");
  EXPECT_EQ(run.row(2), harness::kUserFileScreen);
  EXPECT_EQ(run.console.screen().at(2, 1).attribute, 0x0C);
  EXPECT_FALSE(std::filesystem::exists(dir / "PELTARO.CFG"));
}

// A termination signal that comes while the program waits, in a field or at
// the question, ends the run there: nothing saved, the keys after it never
// read, and the signal handed back for the process to die of.
TEST(Program, ASignalWhileWaitingEndsWithoutSavingAndReportsTheSignal) {
  struct Case {
    const char* where;
    std::string before;
    int signal;
  } cases[] = {
      {"in the name field", "users.dat\rgu", SIGHUP},
      {"at the question", "users.dat\rguest\r60\r100\rpw\r", SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    WorkingDirectory dir;
    harness::writeFile(dir / "USERS.DAT", "");
    testing::ProgramRun run;
    run.device.typeText(c.before);
    run.device.sendSignal(c.signal);
    run.device.typeText("y");
    EXPECT_EQ(run.run("CONFIG").signal, c.signal);
    EXPECT_EQ(run.device.keysLeft(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir / "PELTARO.CFG"));
  }
}

// A device whose showing of the screen fails once, the first time the
// screen shows `marker` on a row.
class FailingAtMarkerDevice : public MemoryDevice {
 public:
  explicit FailingAtMarkerDevice(std::string marker) : marker_(std::move(marker)) {}
  void present(const Screen& screen) override {
    for (int row = 1; row <= kScreenRows && !failed_; ++row) {
      if (rowText(screen, row) == marker_) {
        failed_ = true;
        throw Failure(FailureKind::ReadWriteError, "show");
      }
    }
    MemoryDevice::present(screen);
  }

 private:
  std::string marker_;
  bool failed_ = false;
};

// A failure while a screen of the endings is drawn: the not-found screen is
// no ending yet, so the user-file trap still catches it; a failure screen
// reached through a trap is, so its failure gets the untrapped report.
TEST(Program, AFailureWhileAnEndingScreenIsDrawnMeetsTheTrapOnlyBeforeAnEnding) {
  const std::string report = "Device I/O error in show";
  const struct {
    const char* what;
    bool settingsFile;
    std::string marker;
    int row;
    std::string expected;
  } cases[] = {
      {"not-found screen", true, harness::kNotFoundScreen, 2, harness::kUserFileScreen},
      {"settings-file screen", false, harness::kSettingsScreen, 3, report},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WorkingDirectory dir;
    harness::writeFile(dir / "USERS.DAT", testing::userFileBytes({"OPERATOR", "SOMEONE"}));
    if (c.settingsFile) {
      harness::writeFile(dir / "PELTARO.CFG", "USERS.DAT\r\nGUEST\r\n 60 \r\n 100 \r\nPW\r\n");
    }
    FailingAtMarkerDevice device(c.marker);
    TextConsole console(device);
    Program program(console);
    device.pauseTyping();
    device.typeText("x");  // after the pause, for "Hit any key"
    EXPECT_EQ(program.run("").signal, 0);
    EXPECT_EQ(rowText(console.screen(), c.row), c.expected);
    EXPECT_FALSE(program.userFile().isOpen());
  }
}

// Redirected input that ends where the dialogue polls for its answer is the
// normal end: no break, nothing saved, the question left on the screen.
TEST(Program, RedirectedInputEndingAtTheQuestionEndsNormally) {
  WorkingDirectory dir;
  harness::writeFile(dir / "USERS.DAT", "");
  testing::ProgramRun run(/*outputIsConsole=*/true, /*inputIsConsole=*/false);
  run.device.feedInput("users.dat\nguest\n60\n100\npw\n");
  EXPECT_EQ(run.run("CONFIG").signal, 0);
  EXPECT_EQ(run.row(9), harness::kQuestion);
  EXPECT_EQ(run.row(10), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "PELTARO.CFG"));
}

}  // namespace
}  // namespace peltaro
