#include "tests/harness/recorded_command.h"

#include <cstdlib>
#include <stdexcept>

#include "tests/harness/polling.h"
#include "tests/harness/run_command.h"
#include "tests/harness/temp_dir.h"

namespace peltaro::harness {
namespace {

constexpr std::chrono::milliseconds kPollInterval{20};
constexpr std::chrono::milliseconds kStartTimeout{30000};
// How long the terminal outlives the command; the emulator is ended sooner.
constexpr int kKeepAliveSeconds = 60;

constexpr const char* kSttyBeforeFile = "stty-before";
constexpr const char* kSttyAfterFile = "stty-after";
constexpr const char* kExitCodeFile = "exit-code";

// A record written to a temporary file and renamed, so no reader sees half of it.
std::string recordLine(const std::filesystem::path& record, std::string_view value) {
  std::string temporary = shellQuote(record.string() + ".tmp");
  return std::string(value) + " > " + temporary + " 2>/dev/null; mv " + temporary + " " +
         shellQuote(record.string()) + "\n";
}

}  // namespace

RecordedCommand::RecordedCommand(const RecordedCommandOptions& options,
                                 std::filesystem::path directory)
    : directory_(std::move(directory)), script_(directory_ / "run.sh") {
  const std::filesystem::path workingDirectory =
      options.workingDirectory.empty() ? std::filesystem::current_path() : options.workingDirectory;
  // The command runs in a subshell so that its own `exit` still lets the
  // records be written; the traps keep the script alive when the terminal
  // sends INT or QUIT, and the command gets the default handling back.
  std::string script = "cd " + shellQuote(workingDirectory.string()) + " || exit 1\n";
  script += "trap : INT QUIT\n";
  if (!options.term.empty()) script += "export TERM=" + shellQuote(options.term) + "\n";
  // The program draws in the locale's character set: UTF-8 unless the test
  // chooses another, whatever locale the tests run in.
  script += "export LC_ALL=" + std::string(kTestLocale) + "\n";
  for (const auto& [name, value] : options.environment) {
    script += "export " + name + "=" + shellQuote(value) + "\n";
  }
  script += recordLine(directory_ / kSttyBeforeFile, "stty -g");
  script += "(\n" + options.command + "\n)\n";
  script += "peltaro_exit_code=$?\n";
  script += recordLine(directory_ / kSttyAfterFile, "stty -g");
  script += recordLine(directory_ / kExitCodeFile, "echo \"$peltaro_exit_code\"");
  script += "exec sleep " + std::to_string(kKeepAliveSeconds) + "\n";
  writeFile(script_, script);
}

bool terminalsRequired() { return std::getenv("PELTARO_REQUIRE_TERMINALS") != nullptr; }

bool RecordedCommand::exited() const { return std::filesystem::exists(directory_ / kExitCodeFile); }

bool RecordedCommand::waitForExit(std::chrono::milliseconds timeout) const {
  return pollUntil([this] { return exited(); }, timeout, kPollInterval);
}

int RecordedCommand::exitCode() const {
  if (!exited()) throw std::logic_error("the command has not ended");
  return std::stoi(readFile(directory_ / kExitCodeFile));
}

std::string RecordedCommand::sttyBefore() const {
  if (!pollUntil([this] { return std::filesystem::exists(directory_ / kSttyBeforeFile); },
                 kStartTimeout, kPollInterval)) {
    throw std::runtime_error("the terminal modes before the command were never recorded");
  }
  return withoutLineEnd(readFile(directory_ / kSttyBeforeFile));
}

std::string RecordedCommand::sttyAfter() const {
  if (!exited()) throw std::logic_error("the command has not ended");
  return withoutLineEnd(readFile(directory_ / kSttyAfterFile));
}

}  // namespace peltaro::harness
