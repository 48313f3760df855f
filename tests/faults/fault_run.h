#pragma once

// Runs the built program the way the fault tests need it: in a directory of
// its own, without a controlling terminal, with redirected input, optionally
// with a file fault injected by the preloaded interposer or as an
// unprivileged user, and never for longer than a generous limit.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/harness/run_command.h"
#include "tests/harness/screen_texts.h"
#include "tests/harness/temp_dir.h"

namespace peltaro::faults {

/// The exit code `timeout` gives a run that had to be stopped.
inline constexpr int kHungExitCode = 124;

using harness::kNobody;

// The temporary directory and the file helpers every fault test uses.
using harness::readFile;
using harness::TempDir;
using harness::writeFile;

/// What a struck call does.
enum class FaultAction {
  Fail,    ///< fails with `error` (or transfers half)
  Kill,    ///< is carried out, and then the process is killed with SIGKILL
  Term,    ///< is carried out, and then the process is sent SIGTERM
  Hold,    ///< is carried out unchanged once its log line is written
  Change,  ///< is carried out just after the file was changed as `change` says
  Hup,     ///< is carried out, and then the process is sent SIGHUP
};

/// How a struck call's file is changed just before the call, as another
/// program writing it at that moment would change it.
struct FileChange {
  long writeAt = -1;                 ///< where `bytes` are written; -1: nowhere
  std::string bytes;                 ///< the bytes written there
  std::optional<long> truncateTo{};  ///< the length the file is then cut to
};

/// One file operation made to fail (see interposer.c for the meaning).
struct FileFault {
  std::string operation;       ///< open, read, pread, write, pwrite, fsync, fdatasync,
                               ///< ftruncate, fchmod, fchown, rename, close
  std::string path;            ///< fnmatch pattern for the path as the program passes it
  int call = 1;                ///< which matching call fails, from 1; 0: every one
  int error = 0;               ///< errno to fail with; 0: a short transfer instead
  std::vector<int> then = {};  ///< errors (0: short) of the matching calls right after it
  FaultAction action = FaultAction::Fail;
  FileChange change = {};  ///< for FaultAction::Change
};

/// One call the interposer saw on a matching path: `operation` call number
/// `call` of the run (what FileFault::call counts), at `offset` (-1: none)
/// for `count` bytes.
struct TracedCall {
  std::string operation;
  int call = 0;
  long offset = -1;
  std::size_t count = 0;
};

/// A fault that strikes nothing: with Launch::traceCalls, lists the calls on
/// files matching `path`.
FileFault noFaultOn(const std::string& path);

/// Who runs the program.
enum class RunAs { Caller, Nobody };

/// One run of the program.
struct Launch {
  std::filesystem::path directory;   ///< the working directory
  std::string arguments;             ///< the command tail, e.g. "CONFIG"
  std::optional<std::string> input;  ///< redirected standard input; none: /dev/null
  std::string redirections;          ///< shell redirections after the input, e.g. ">&-"
  std::optional<FileFault> fault;    ///< a fault to inject
  std::vector<std::pair<std::string, std::string>> environment;  ///< added variables
  bool hangUpIgnored = false;  ///< started with HUP ignored, as nohup starts it
  RunAs user = RunAs::Caller;
  std::optional<int> group;           ///< a supplementary group for the run as nobody
  std::optional<long> fileSizeLimit;  ///< RLIMIT_FSIZE in bytes for the program
  bool traceCalls = false;            ///< list the fault path's calls in RunResult::calls
  int timeLimitSeconds = 120;  ///< longer than any honest run on a loaded machine; a run still
                               ///< going then is stopped (kHungExitCode)
};

/// What the run left behind.
struct RunResult {
  int exitCode = 0;        ///< 128 + n when signal n ended it; kHungExitCode when it hung
  std::string output;      ///< its standard output, unless redirected elsewhere
  std::string errors;      ///< its standard error
  int faultsInjected = 0;  ///< how often the fault struck
  std::vector<TracedCall> calls = {};  ///< with Launch::traceCalls, in the order made
};

/// The environment that makes the preloaded interposer inject `fault`,
/// logging each strike to `log`.
std::vector<std::pair<std::string, std::string>> faultVariables(const FileFault& fault,
                                                                const std::filesystem::path& log);

/// The lines of an interposer trace file.
std::vector<TracedCall> tracedCalls(const std::string& trace);

/// Runs the program and waits for it; throws std::system_error when the
/// runner itself cannot be started.
RunResult runProgram(const Launch& launch);

/// The scripted dialogue in `directory`: CONFIG, typing kDialogueInput. The
/// caller adds a fault, a user or a limit.
Launch dialogueRun(const std::filesystem::path& directory);

/// Whether `text` holds `part` anywhere: a run's output one of the lines below, say.
bool holds(std::string_view text, std::string_view part);

// The screens' texts, from the harness that holds them for every test.
using harness::kFormShown;
using harness::kHitAnyKey;
using harness::kNotFoundScreen;
using harness::kQuestion;
using harness::kSavedLine;
using harness::kSettingsScreen;
using harness::kUpdatedLine;
using harness::kUserFileScreen;

/// Whether this process may run programs as nobody (it is root and setpriv
/// works); the reason when it cannot.
std::optional<std::string> cannotRunAsNobody();

/// Whether this process can mount a small tmpfs in a private mount
/// namespace; the reason when it cannot.
std::optional<std::string> cannotMountTmpfs();

/// A run on a real full disk: a tmpfs of 256 KiB, in a mount namespace of
/// its own, filled to its last block.
struct FullDiskRun {
  std::filesystem::path disk;                ///< the empty directory it is mounted on
  std::vector<std::filesystem::path> files;  ///< copied onto it first
  std::string prepare;                       ///< shell lines run on it before it is filled
  std::string steps;  ///< shell lines run on it full; a failed one ends nothing
};

/// Runs the shell lines of `run` on the disk, in its directory, as a
/// session of their own and never longer than two minutes.
harness::CommandResult runOnFullDisk(const FullDiskRun& run);

/// Whether this process can start programs in a new process id namespace;
/// the reason when it cannot.
std::optional<std::string> cannotUsePidNamespace();

/// The bytes of a settings file holding these values, as the dialogue writes it.
std::string settingsFile(const std::string& path, const std::string& realName, int timeLeft,
                         int credits, const std::string& password);

/// The lines a scripted dialogue types: path, name, time, credits,
/// password, then "y" at the question.
inline constexpr const char* kDialogueInput = "users.dat\nguest\n60\n100\npw\ny";
/// The settings file that kDialogueInput saves.
inline const std::string kDialogueSettings = settingsFile("USERS.DAT", "GUEST", 60, 100, "PW");
/// A settings file that stands before a save, so that its replacement shows.
inline const std::string kOldSettings = settingsFile("OLD.DAT", "OLD NAME", 1, 2, "OLDPW");

/// A user file of four records; the guest GUEST is record 3, OPERATOR record 2.
/// Every byte differs from its neighbours, so that any change stands out.
std::string usersBefore();

/// usersBefore() after the update run with time left 60, credits 100 and
/// password PW.
std::string usersAfter();

/// The offsets in usersBefore() that the update run may change: the guest's
/// password, time left, credits and constant fields.
bool isGuestField(std::size_t offset);

/// The names in `directory`, sorted, for telling that nothing was left behind.
std::vector<std::string> entries(const std::filesystem::path& directory);

/// An existing group other than root's and nobody's ("users", which Debian
/// always has).
int otherGroup();

/// A working directory, "work", holding usersBefore() as USERS.DAT (mode
/// 0644), inside a directory anyone may enter, so that the program can be
/// run there as nobody too. Both go with the object.
class WorkDir {
 public:
  WorkDir();
  const std::filesystem::path& work() const { return work_; }
  /// The path of `name` inside the working directory.
  std::filesystem::path operator/(const std::filesystem::path& name) const { return work_ / name; }

 private:
  harness::TempDir top_;
  std::filesystem::path work_ = top_ / "work";
};

}  // namespace peltaro::faults
