// The built program asked for help or its version, and on a terminal that
// cannot address the cursor.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "testing/program_fixture.h"
#include "tests/harness/process_state.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/run_command.h"
#include "tests/harness/screen_texts.h"
#include "tests/harness/temp_dir.h"

namespace peltaro {
namespace {

using harness::Ending;
using harness::ExitStatus;
using harness::PtyOptions;
using harness::PtySession;
using harness::readFile;
using harness::TempDir;
using harness::writeFile;
using namespace std::chrono_literals;

constexpr std::string_view kSettings = "USERS.DAT\r\nGUEST\r\n 60 \r\n 100 \r\nPW\r\n";

// A host directory the update run would change: a guest record and settings for it.
void writeHost(const TempDir& dir) {
  writeFile(dir / "USERS.DAT", testing::userFileBytes({"OPERATOR", "GUEST"}));
  writeFile(dir / "PELTARO.CFG", kSettings);
}

TEST(CommandLine, HelpAndVersionPrintTheirTextAndTouchNothing) {
  struct Case {
    const char* argument;
    std::string_view expected;
  } cases[] = {
      {"--help", "Usage: peltaro CONFIG "},
      {"-h", "Usage: peltaro CONFIG "},
      {"--version", "peltaro " PELTARO_VERSION "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    TempDir dir;
    writeHost(dir);
    const std::string users = readFile(dir / "USERS.DAT");
    const auto modified = std::filesystem::last_write_time(dir / "PELTARO.CFG");

    PtySession session(
        PtyOptions{.argv = {PELTARO_BINARY, c.argument}, .workingDirectory = dir.path()});
    EXPECT_EQ(session.waitForExit(20s), (ExitStatus{Ending::Exited, 0}));
    const std::string output = session.output();
    EXPECT_TRUE(output.starts_with(c.expected)) << output;
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << "an escape sequence was sent";
    EXPECT_EQ(session.cursorReportsSent(), 0);
    EXPECT_EQ(readFile(dir / "USERS.DAT"), users);
    EXPECT_EQ(readFile(dir / "PELTARO.CFG"), kSettings);
    EXPECT_EQ(std::filesystem::last_write_time(dir / "PELTARO.CFG"), modified);
    EXPECT_EQ(std::vector(std::filesystem::directory_iterator(dir.path()), {}).size(), 2u);
  }
}

TEST(CommandLine, HelpGoesToStandardOutputAsItIs) {
  const auto result = harness::runCommand({PELTARO_BINARY, "--help"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(result.output.starts_with("Usage: peltaro CONFIG ")) << result.output;
  EXPECT_NE(result.output.find("\nThe manual: man peltaro\n"), std::string::npos);
  EXPECT_EQ(result.output.find('\r'), std::string::npos);
  EXPECT_EQ(result.errors, "");
}

// The dialogue typed line by line through the terminal's own line editing,
// as in an editor's shell buffer: no sequence reaches the terminal, each
// entry is asked with the form's label, and a typed line shows once, as the
// terminal echoed it.
TEST(DumbTerminal, TheDialogueInPlainLines) {
  TempDir dir;
  writeFile(dir / "USERS.DAT", "");
  PtySession session(PtyOptions{
      .argv = {PELTARO_BINARY, "CONFIG"}, .workingDirectory = dir.path(), .term = "dumb"});
  // Lines end in CR LF, and the terminal's own output processing makes the LF
  // a CR LF in turn.
  ASSERT_TRUE(session.waitForOutput("Unsupported Video Mode\r\r\n", 20s));
  const struct {
    std::string_view label;
    std::string_view line;
  } entries[] = {{"Enter path to your USERS.DAT file       : ", "users.dat\r"},
                 {"Enter the REAL NAME of the guest user   : ", "guest\r"},
                 {"Reset the guest users 'time left' to?   : ", "60\r"},
                 {"How many CREDITS should the guest get?  : ", "100\r"},
                 {"Set the guest users password to?        : ", "pw\r"}};
  for (const auto& entry : entries) {
    ASSERT_TRUE(session.waitForOutput(entry.label, 20s)) << session.output();
    session.write(entry.line);
  }
  ASSERT_TRUE(session.waitForOutput(harness::kQuestion, 20s));
  session.write("y\r");
  EXPECT_EQ(session.waitForExit(20s), (ExitStatus{Ending::Exited, 0}));
  const std::string output = session.output();
  EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
  EXPECT_EQ(session.cursorReportsSent(), 0);
  EXPECT_EQ(output.find("users.dat"), output.rfind("users.dat")) << output;
  EXPECT_NE(output.find("Guest Users Name :" + std::string(31, ' ') + "GUEST\r\r\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find(harness::kSavedLine), std::string::npos) << output;
  EXPECT_EQ(readFile(dir / "PELTARO.CFG"), kSettings);
}

TEST(DumbTerminal, TheUpdateRunInPlainLines) {
  for (const char* term : {"dumb", ""}) {
    SCOPED_TRACE(std::string("TERM=") + term);
    TempDir dir;
    writeHost(dir);
    PtySession session(
        PtyOptions{.argv = {PELTARO_BINARY}, .workingDirectory = dir.path(), .term = term});
    EXPECT_EQ(session.waitForExit(20s), (ExitStatus{Ending::Exited, 0}));
    const std::string output = session.output();
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
    EXPECT_NE(output.find("\nAll done!!!!\r\r\n"), std::string::npos) << output;
    EXPECT_NE(readFile(dir / "USERS.DAT"), testing::userFileBytes({"OPERATOR", "GUEST"}));
  }
}

// Ctrl-C on a plain-lines terminal, which keeps its signal keys, ends as it
// does everywhere: in an entry with "*Break*" and nothing saved, at the
// question as a key that confirms; the program is not killed by it.
TEST(DumbTerminal, CtrlCBreaksAnEntryAndConfirmsAtTheQuestion) {
  const struct {
    const char* name;
    int entriesBefore;  // typed before Ctrl-C
    const char* shown;
    bool saved;
  } cases[] = {{"in the first entry", 0, "*Break*", false},
               {"at the question", 5, "Writing config file", true}};
  const char* entries[] = {"users.dat\r", "guest\r", "60\r", "100\r", "pw\r"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir / "USERS.DAT", "");
    PtySession session(PtyOptions{
        .argv = {PELTARO_BINARY, "CONFIG"}, .workingDirectory = dir.path(), .term = "dumb"});
    ASSERT_TRUE(session.waitForOutput("USERS.DAT file       : ", 20s)) << session.output();
    for (int i = 0; i < c.entriesBefore; ++i) session.write(entries[i]);
    if (c.entriesBefore > 0) {
      ASSERT_TRUE(session.waitForOutput(harness::kQuestion, 20s)) << session.output();
    }
    session.write("abc\x03");
    EXPECT_EQ(session.waitForExit(20s), (ExitStatus{Ending::Exited, 0}));
    EXPECT_NE(session.output().find(c.shown), std::string::npos) << session.output();
    EXPECT_EQ(std::filesystem::exists(dir / "PELTARO.CFG"), c.saved);
  }
}

// The dialogue on a plain-lines terminal, started with INT ignored, gets an
// INT in its first entry: from the terminal's Ctrl-C, or from kill.
void interruptTheFirstEntryWithIntIgnored(bool fromTheKey) {
  TempDir dir;
  writeFile(dir / "USERS.DAT", "");
  PtySession session(PtyOptions{.argv = {"sh", "-c",
                                         "trap '' INT; echo $$ > pid; exec " +
                                             harness::shellQuote(PELTARO_BINARY) + " CONFIG"},
                                .workingDirectory = dir.path(),
                                .term = "dumb"});
  ASSERT_TRUE(session.waitForOutput("USERS.DAT file       : ", 20s)) << session.output();
  if (fromTheKey) {
    session.write("\x03");
  } else {
    const pid_t pid = harness::processIdIn(dir / "pid", 20s);
    ASSERT_TRUE(harness::waitForInputWait(pid, PELTARO_BINARY, 20s));
    ASSERT_EQ(::kill(pid, SIGINT), 0);
  }
  session.write("users.dat\rguest\r60\r100\rpw\r");
  ASSERT_TRUE(session.waitForOutput(harness::kQuestion, 20s)) << session.output();
  session.write("y\r");
  EXPECT_EQ(session.waitForExit(20s), (ExitStatus{Ending::Exited, 0}));
  EXPECT_EQ(session.output().find("*Break*"), std::string::npos) << session.output();
  EXPECT_EQ(readFile(dir / "PELTARO.CFG"), kSettings);
}

// An INT the parent set to be ignored stays ignored on a plain-lines
// terminal: neither the terminal's Ctrl-C nor an INT from kill breaks the
// entry, and the dialogue goes on to save.
TEST(DumbTerminal, AnInterruptTheParentIgnoredStaysIgnored) {
  for (const bool fromTheKey : {true, false}) {
    SCOPED_TRACE(fromTheKey ? "Ctrl-C" : "kill -INT");
    interruptTheFirstEntryWithIntIgnored(fromTheKey);
  }
}

}  // namespace
}  // namespace peltaro
