// Another program acting on the settings file while a save is under way:
// a second save, an update run, a FIFO put in the file's place. A run is
// held inside one file call (the interposer writes its log line to a FIFO
// that nobody reads until the run is let go), so that the other acts right
// then, every time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/faults/fault_run.h"
#include "tests/harness/background_process.h"
#include "tests/harness/polling.h"

namespace peltaro::faults {
namespace {

namespace fs = std::filesystem;
using harness::shellQuote;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto kWait = seconds(60);
constexpr auto kPoll = milliseconds(10);

// The program run in the background in `directory`, without a terminal,
// with the interposer holding it before the call `held` strikes (none, for
// noFaultOn); what it prints goes to a log.
class BackgroundRun {
 public:
  BackgroundRun(const fs::path& directory, const std::string& arguments, const std::string& input,
                const FileFault& held)
      : fifo_(own_ / "held"), trace_(own_ / "trace"), log_(own_ / "output") {
    if (::mkfifo(fifo_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
    writeFile(own_ / "input", input);
    std::string command =
        "cd " + shellQuote(directory.string()) + " && exec setsid -w timeout -k 10 120 env";
    FileFault fault = held;
    fault.action = FaultAction::Hold;
    for (const auto& [name, value] : faultVariables(fault, fifo_)) {
      command += " " + name + "=" + shellQuote(value);
    }
    command += " PELTARO_FAULT_TRACE=" + shellQuote(trace_.string()) + " " +
               shellQuote(PELTARO_BINARY) + " " + arguments + " < " +
               shellQuote((own_ / "input").string());
    process_ = harness::BackgroundProcess(command, log_);
  }
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;
  ~BackgroundRun() {
    if (reader_ >= 0) ::close(reader_);
  }

  /// Waits until the run is held at its call; the interposer traces the
  /// call before it holds.
  bool reached(const std::string& operation) {
    return harness::pollUntil(
        [&] {
          return fs::exists(trace_) && holds("\n" + readFile(trace_), "\n" + operation + " ");
        },
        kWait, kPoll);
  }

  /// Lets the held run go on.
  void release() { reader_ = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

  bool running() { return process_.running(); }

  /// Waits for the end of the run and gives what it printed.
  std::string output() {
    EXPECT_TRUE(harness::pollUntil([&] { return !running(); }, kWait, kPoll)) << "still running";
    return readFile(log_);
  }

 private:
  TempDir own_;
  fs::path fifo_;
  fs::path trace_;
  fs::path log_;
  harness::BackgroundProcess process_;
  int reader_ = -1;
};

// Whether a process waits for a lock on the file `inode` (a "->" line of
// /proc/locks, whose file is "major:minor:inode").
bool someoneWaitsToLock(ino_t inode) {
  std::ifstream locks("/proc/locks");
  const std::string file = ":" + std::to_string(inode) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (holds(line, "->") && holds(line, file)) return true;
  }
  return false;
}

// Until `run` has ended or waits for the lock on `inode`; true when it ended.
bool endsWithoutWaiting(BackgroundRun& run, ino_t inode) {
  bool waits = false;
  EXPECT_TRUE(harness::pollUntil(
      [&] {
        waits = someoneWaitsToLock(inode);
        return waits || !run.running();
      },
      kWait, kPoll));
  return !waits;
}

ino_t inodeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return status.st_ino;
}

// A settings file with a second name, which every save writes in place.
struct InPlaceSettings {
  TempDir dir;
  InPlaceSettings(const std::string& settings) {
    writeFile(dir / "USERS.DAT", usersBefore());
    writeFile(dir / "PELTARO.CFG", settings);
    fs::create_hard_link(dir / "PELTARO.CFG", dir / "second.cfg");
  }
};

const FileFault kBeforeTheCut{"ftruncate", "*PELTARO.CFG", 1, 0};

// Two saves at once: the second waits until the first has cut the file to
// its length and synced it, so the file holds one of them whole. Unlocked,
// the first would cut the second's shorter settings to its own length, with
// zero bytes after them.
TEST(SaveRaces, OverlappingSavesInPlaceNeverTearTheFile) {
  if (!fs::exists("/proc/locks")) GTEST_SKIP() << "no /proc/locks to tell a run that waits";
  const InPlaceSettings file(kOldSettings);
  const std::string longer = settingsFile("USERS.DAT", "A GUEST WITH A LONGER NAME", 60, 100, "PW");
  BackgroundRun first(file.dir.path(), "CONFIG",
                      "users.dat\na guest with a longer name\n60\n100\npw\ny", kBeforeTheCut);
  ASSERT_TRUE(first.reached("ftruncate"));
  BackgroundRun second(file.dir.path(), "CONFIG", kDialogueInput, noFaultOn("*PELTARO.CFG"));
  const bool secondEndedFirst = endsWithoutWaiting(second, inodeOf(file.dir / "PELTARO.CFG"));
  first.release();
  EXPECT_TRUE(holds(first.output(), kSavedLine));
  EXPECT_TRUE(holds(second.output(), kSavedLine));
  EXPECT_FALSE(secondEndedFirst) << "the second save did not wait for the first";
  EXPECT_EQ(readFile(file.dir / "PELTARO.CFG"), kDialogueSettings);
  EXPECT_EQ(readFile(file.dir / "second.cfg"), kDialogueSettings);
}

// An update run that reads the settings while a save writes them in place
// waits until the save is done, and then uses the new settings.
TEST(SaveRaces, AnUpdateRunDuringAWriteInPlaceWaitsForTheNewSettings) {
  if (!fs::exists("/proc/locks")) GTEST_SKIP() << "no /proc/locks to tell a run that waits";
  const InPlaceSettings file(settingsFile("USERS.DAT", "GUEST", 1, 2, "OLDPW"));
  BackgroundRun save(file.dir.path(), "CONFIG", kDialogueInput, kBeforeTheCut);
  ASSERT_TRUE(save.reached("ftruncate"));
  BackgroundRun update(file.dir.path(), "", "", noFaultOn("*PELTARO.CFG"));
  const bool updateEndedFirst = endsWithoutWaiting(update, inodeOf(file.dir / "PELTARO.CFG"));
  save.release();
  EXPECT_TRUE(holds(save.output(), kSavedLine));
  EXPECT_TRUE(holds(update.output(), kUpdatedLine));
  EXPECT_FALSE(updateEndedFirst) << "the update run read the settings while they were written";
  EXPECT_EQ(readFile(file.dir / "USERS.DAT"), usersAfter());
}

// A FIFO put at PELTARO.CFG between the save's look at the file and its
// open is never opened: the save opens the file it found. A reader of the
// FIFO tells: poll reports a hang-up once a writer has come and gone.
TEST(SaveRaces, AFifoSwappedInBeforeTheOpenIsNeverOpened) {
  const InPlaceSettings file(kOldSettings);
  // A third name keeps the file one to write in place once the FIFO has
  // taken the first.
  fs::create_hard_link(file.dir / "PELTARO.CFG", file.dir / "third.cfg");
  BackgroundRun save(file.dir.path(), "CONFIG", kDialogueInput,
                     FileFault{"open", "*PELTARO.CFG", 1, 0});
  ASSERT_TRUE(save.reached("open"));
  fs::remove(file.dir / "PELTARO.CFG");
  ASSERT_EQ(::mkfifo((file.dir / "PELTARO.CFG").c_str(), 0666), 0);
  const int reader = ::open((file.dir / "PELTARO.CFG").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  save.release();
  const std::string output = save.output();
  pollfd fifo{reader, POLLIN, 0};
  EXPECT_EQ(::poll(&fifo, 1, 0), 0) << "the FIFO was opened for writing";
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(file.dir / "PELTARO.CFG"));
  const std::string kept = readFile(file.dir / "second.cfg");
  EXPECT_TRUE(kept == kOldSettings || kept == kDialogueSettings) << kept;
  EXPECT_EQ(holds(output, kSavedLine), kept == kDialogueSettings) << output;
}

}  // namespace
}  // namespace peltaro::faults
