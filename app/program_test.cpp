#include "app/program.h"

#include <gtest/gtest.h>

#include <new>

#include "app/program_fixture.h"

namespace peltaro {
namespace {

using testing::rowText;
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
  device.typeText("x");  // for "Hit any key"
  EXPECT_EQ(program.run("").signal, 0);
  // The banner's first line end failed before any trap was armed.
  EXPECT_EQ(rowText(console.screen(), 2), "Out of memory in program");
  EXPECT_EQ(rowText(console.screen(), 4), "Hit any key to return to system");
  EXPECT_EQ(device.keysLeft(), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir / "PELTARO.CFG"));
}

TEST(Program, RedirectedInputEndingInAFieldShowsTheTrapsScreen) {
  WorkingDirectory dir;
  harness::writeFile(dir / "USERS.DAT", "");
  testing::ProgramRun run(/*outputIsConsole=*/true, /*inputIsConsole=*/false);
  run.device.feedInput("users.dat\n");
  run.run("CONFIG");
  EXPECT_EQ(run.row(2), "Whoops, I don't see USERS.DAT where you specified......");
  EXPECT_EQ(run.console.screen().at(2, 1).attribute, 0x0C);
  EXPECT_FALSE(std::filesystem::exists(dir / "PELTARO.CFG"));
}

TEST(Program, ASignalWhileWaitingEndsWithoutSavingAndReportsTheSignal) {
  WorkingDirectory dir;
  harness::writeFile(dir / "USERS.DAT", "");
  testing::ProgramRun run;
  run.device.typeText("users.dat");  // the script then runs dry: MemoryDevice signals
  EXPECT_NE(run.run("CONFIG").signal, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "PELTARO.CFG"));
}

}  // namespace
}  // namespace peltaro
