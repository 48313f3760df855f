/*
 * Builds shell command lines around the program, runs them through harness::runCommand and turns
 * what they leave into values a test can compare. runProgram() is the centre: it hands a FileFault
 * to the interposer as environment variables and reads the strikes and traced calls back from
 * files in a private directory. The probes return a reason to skip, or nullopt when the means is
 * at hand. usersBefore(), usersAfter() and isGuestField() describe one user file and have to
 * change together.
 */
#include "tests/faults/fault_run.h"

#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "testing/user_records.h"
#include "tests/harness/run_command.h"
#include "userfile/user_record.h"

namespace peltaro::faults {
namespace {

using harness::shellQuote;

// Counted from 1, hence the minus one in guestStart(). The first and fourth records are made with
// the same name, yet usersAfter() changes only this one.
constexpr std::size_t kGuestRecord = 3;

std::size_t guestStart() { return (kGuestRecord - 1) * kUserRecordSize; }

std::string environmentWord(const std::string& name, const std::string& value) {
  return " " + name + "=" + shellQuote(value);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> faultVariables(const FileFault& fault,
                                                                const std::filesystem::path& log) {
  // The first error and those in `then` become one list: ENOSPC followed by a short transfer gives
  // "28,0" on Linux.
  std::string errors = std::to_string(fault.error);
  for (int error : fault.then) errors += "," + std::to_string(error);
  std::vector<std::pair<std::string, std::string>> variables = {
      {"LD_PRELOAD", PELTARO_FAULT_INTERPOSER},
      // A sanitized build insists on its runtime coming first.
      {"ASAN_OPTIONS", "verify_asan_link_order=0"},
      {"PELTARO_FAULT_OPERATION", fault.operation},
      {"PELTARO_FAULT_PATH", fault.path},
      {"PELTARO_FAULT_CALL", std::to_string(fault.call)},
      {"PELTARO_FAULT_ERROR", errors},
      {"PELTARO_FAULT_LOG", log.string()},
  };
  // Indexed by the enum's value, so the order has to follow FaultAction: Change is 4 and gives
  // "change". A new action needs its name at the same place.
  static const char* const kActions[] = {"fail", "kill", "term", "hold", "change", "hup"};
  variables.emplace_back("PELTARO_FAULT_ACTION", kActions[static_cast<int>(fault.action)]);
  if (fault.change.writeAt >= 0) {
    // Hex, because an environment value cannot hold a NUL byte: "\x05OTHER" becomes 054f54484552.
    // The bytes are taken as unsigned char, since a negative value would index outside kDigits.
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : fault.change.bytes) {
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 0xF];
    }
    variables.emplace_back("PELTARO_FAULT_CHANGE_AT", std::to_string(fault.change.writeAt));
    variables.emplace_back("PELTARO_FAULT_CHANGE_BYTES", hex);
  }
  if (fault.change.truncateTo) {
    variables.emplace_back("PELTARO_FAULT_TRUNCATE", std::to_string(*fault.change.truncateTo));
  }
  return variables;
}

std::vector<TracedCall> tracedCalls(const std::string& trace) {
  std::vector<TracedCall> calls;
  std::istringstream lines(trace);
  // Four fields to a call, split at white space; reading ends at the first that does not parse,
  // and a call cut short is not added.
  TracedCall call;
  while (lines >> call.operation >> call.call >> call.offset >> call.count) calls.push_back(call);
  return calls;
}

FileFault noFaultOn(const std::string& path) { return {"none", path, 1, 0, {}, FaultAction::Hold}; }

RunResult runProgram(const Launch& launch) {
  harness::TempDir own;  // the input and the fault log, outside the working directory
  // The interposer writes its log and trace here from inside the program, which may be running as
  // nobody.
  std::filesystem::permissions(own.path(), std::filesystem::perms::all);
  const std::filesystem::path input = own / "input";
  const std::filesystem::path log = own / "faults";
  const std::filesystem::path trace = own / "trace";
  harness::writeFile(input, launch.input.value_or(""));

  // A failed cd ends the run with 99 instead of starting the program in some other directory.
  std::string command = "cd " + shellQuote(launch.directory.string()) + " || exit 99\n";
  // An ignored signal stays ignored across exec, so the program inherits this from the shell.
  if (launch.hangUpIgnored) command += "trap '' HUP\n";
  if (launch.user == RunAs::Nobody) {
    for (const std::string& word : harness::asNobody(launch.group)) command += word + " ";
  }
  if (launch.fileSizeLimit)
    command += "prlimit --fsize=" + std::to_string(*launch.fileSizeLimit) + " ";
  // Each wrapper starts the next, and env comes last so that LD_PRELOAD reaches the program but
  // not the wrappers before it.
  command += "env";
  for (const auto& [name, value] : launch.environment) command += environmentWord(name, value);
  if (launch.fault) {
    for (const auto& [name, value] : faultVariables(*launch.fault, log)) {
      command += environmentWord(name, value);
    }
    // Tracing takes effect only along with a fault; noFaultOn() serves a run that is just to be
    // traced.
    if (launch.traceCalls) command += environmentWord("PELTARO_FAULT_TRACE", trace.string());
  }
  command += " " + shellQuote(PELTARO_BINARY) + " " + launch.arguments;
  command += launch.input ? " < " + shellQuote(input.string()) : std::string(" < /dev/null");
  // The shell applies redirections from left to right, so these can replace the input set before
  // them.
  command += " " + launch.redirections + "\n";

  // setsid: no controlling terminal, so nothing is drawn on one that runs
  // the tests; timeout: a hang ends the run instead of the test suite.
  const harness::CommandResult result =
      harness::runCommand({"setsid", "--wait", "timeout", "-k", "10",
                           std::to_string(launch.timeLimitSeconds), "sh", "-c", command});
  RunResult outcome{result.exitCode, result.output, result.errors, 0};
  if (std::filesystem::exists(log)) {
    const std::string lines = harness::readFile(log);
    outcome.faultsInjected = static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
  }
  if (std::filesystem::exists(trace)) outcome.calls = tracedCalls(harness::readFile(trace));
  return outcome;
}

Launch dialogueRun(const std::filesystem::path& directory) {
  Launch launch;
  launch.directory = directory;
  launch.arguments = "CONFIG";
  launch.input = kDialogueInput;
  return launch;
}

bool holds(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::optional<std::string> cannotRunAsNobody() {
  if (::geteuid() != 0) return "not root, so the program cannot be run as another user";
  try {
    std::vector<std::string> argv = harness::asNobody();
    // Run as nobody, test -x also fails when a directory on the way cannot be entered, and it does
    // not start the program.
    argv.insert(argv.end(), {"test", "-x", PELTARO_BINARY});
    const auto probe = harness::runCommand(argv);
    // The build may sit in a directory that nobody cannot enter.
    if (probe.exitCode != 0) {
      return "nobody cannot run " + std::string(PELTARO_BINARY) + " " + probe.errors;
    }
  } catch (const std::system_error& error) {
    return std::string("setpriv cannot be run: ") + error.what();
  }
  return std::nullopt;
}

std::optional<std::string> cannotMountTmpfs() {
  if (::geteuid() != 0) return "not root, so no tmpfs can be mounted";
  try {
    harness::TempDir probe;
    const auto result = harness::runCommand(
        {"unshare", "-m", "sh", "-c",
         "mount -t tmpfs -o size=64k tmpfs " + shellQuote(probe.path().string())});
    if (result.exitCode != 0) return "cannot mount a tmpfs: " + result.errors;
  } catch (const std::system_error& error) {
    return std::string("unshare cannot be run: ") + error.what();
  }
  return std::nullopt;
}

std::optional<std::string> cannotUsePidNamespace() {
  if (::geteuid() != 0) return "not root, so no process id namespace can be made";
  try {
    // unshare -p puts only its children into the new namespace, so -f is needed to make `true` one
    // of them.
    const auto result = harness::runCommand({"unshare", "-p", "-f", "true"});
    if (result.exitCode != 0) return "cannot make a process id namespace: " + result.errors;
  } catch (const std::system_error& error) {
    return std::string("unshare cannot be run: ") + error.what();
  }
  return std::nullopt;
}

std::string settingsFile(const std::string& path, const std::string& realName, int timeLeft,
                         int credits, const std::string& password) {
  // The printed number form: a blank in the sign position and one after.
  return path + "\r\n" + realName + "\r\n " + std::to_string(timeLeft) + " \r\n " +
         std::to_string(credits) + " \r\n" + password + "\r\n";
}

std::string usersBefore() {
  return testing::userFileBytes({"GUEST", "OPERATOR", "GUEST", "GUEST"});
}

std::string usersAfter() {
  std::string users = usersBefore();
  const std::size_t start = guestStart();
  // A length byte, two characters and 18 blanks make 21 bytes; a length other than the field's
  // would shift everything after it.
  users.replace(start + kPasswordOffset, kPasswordSize,
                std::string("\x02PW") + std::string(18, ' '));
  // Numbers are stored low byte first: 0x3c is 60, 0x64 is 100. The lengths are passed because a
  // plain literal would end at its first NUL.
  users.replace(start + kTimeLeftOffset, 2, std::string("\x3c\x00", 2));
  users.replace(start + kCreditsOffset, 4, std::string("\x64\x00\x00\x00", 4));
  for (const FixedField& field : kFixedFields) {
    users[start + field.offset] = static_cast<char>(field.value & 0xFF);
    if (field.size == 2) users[start + field.offset + 1] = static_cast<char>(field.value >> 8);
  }
  return users;
}

// Covers the same fields that usersAfter() writes, each from its first byte up to but not
// including start + size.
bool isGuestField(std::size_t offset) {
  if (offset < guestStart() || offset >= guestStart() + kUserRecordSize) return false;
  const std::size_t at = offset - guestStart();
  const auto within = [at](std::size_t start, std::size_t size) {
    return at >= start && at < start + size;
  };
  if (within(kPasswordOffset, kPasswordSize) || within(kTimeLeftOffset, 2) ||
      within(kCreditsOffset, 4)) {
    return true;
  }
  return std::any_of(kFixedFields.begin(), kFixedFields.end(),
                     [&](const FixedField& field) { return within(field.offset, field.size); });
}

std::vector<std::string> entries(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

harness::CommandResult runOnFullDisk(const FullDiskRun& run) {
  std::string copy = "cp";
  for (const std::filesystem::path& file : run.files) copy += " " + shellQuote(file.string());
  const std::string disk = shellQuote(run.disk.string());
  // set -e covers the mount, the copy and `prepare`; dd is expected to fail once the 256 KiB are
  // used up, hence || true. `files` must not be empty, since cp with the disk alone fails, and a
  // `prepare` needs a closing line end, or dd would join its last line. The disk goes with the
  // namespace, so `steps` has to print whatever the test wants to see.
  const std::string script = "set -e\nmount -t tmpfs -o size=256k tmpfs " + disk + "\n" + copy +
                             " " + disk + "\ncd " + disk + "\n" + run.prepare +
                             "dd if=/dev/zero of=filler bs=4k 2>/dev/null || true\n"
                             "set +e\n" +
                             run.steps;
  return harness::runCommand(
      {"setsid", "--wait", "timeout", "-k", "10", "120", "unshare", "-m", "sh", "-c", script});
}

int otherGroup() {
  const group* users = ::getgrnam("users");
  return users != nullptr ? static_cast<int>(users->gr_gid) : 100;
}

// work_ is built from top_, which is declared first and so already exists. The modes of the outer
// directory and the user file are set outright, not left to the umask.
WorkDir::WorkDir() {
  std::filesystem::permissions(top_.path(), static_cast<std::filesystem::perms>(0755));
  std::filesystem::create_directory(work_);
  harness::writeFile(work_ / "USERS.DAT", usersBefore());
  std::filesystem::permissions(work_ / "USERS.DAT", static_cast<std::filesystem::perms>(0644));
}

}  // namespace peltaro::faults
