// What the operator types on a real terminal reaches the form as typed, and
// nothing else does: the terminal's own strings, keys typed before the
// terminal was raw, input piped in, and keys typed ahead when the dialogue
// ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_command.h"
#include "tests/harness/screen_texts.h"
#include "tests/harness/temp_dir.h"

namespace peltaro {
namespace {

using harness::Ending;
using harness::ExitStatus;
using harness::kFormShown;
using harness::kQuestion;
using harness::PtyOptions;
using harness::PtySession;
using harness::readFile;
using harness::TempDir;
using harness::writeFile;
using namespace std::chrono_literals;

constexpr std::string_view kSaved = "USERS.DAT\r\nGUEST\r\n 60 \r\n 100 \r\nSECRET\r\n";

// The dialogue started by `script`, a shell command, on a terminal of its own.
PtyOptions shellInDirectory(const TempDir& dir, const std::string& script) {
  return PtyOptions{.argv = {"sh", "-c", script}, .workingDirectory = dir.path()};
}

std::string peltaro() { return harness::shellQuote(PELTARO_BINARY); }

// Late replies to other programs' queries and an APC string, each kind in the
// middle of a field: none of their bytes is typed, none is refused.
TEST(TypedInput, TheTerminalsStringsAmongTheKeysAreDropped) {
  TempDir dir;
  writeFile(dir / "USERS.DAT", "");
  PtySession session(
      PtyOptions{.argv = {PELTARO_BINARY, "CONFIG"}, .workingDirectory = dir.path()});
  ASSERT_TRUE(session.waitForOutput(kFormShown, 20s));
  session.write("users.d\x1b]11;rgb:0000/0000/0000\x1b\\at\r");
  session.write("gu\x1bP1+r544e=787465726d\x1b\\est\x1b_Gi=31;OK\x1b\\\r");
  session.write(
      "6\x1bXsos\x9c"
      "0\r");
  session.write(
      "1\x1b^pm\xc2\x9c"
      "00\x1b]10;rgb:ffff/ffff/ffff\a\r");
  session.write("secret\r");
  ASSERT_TRUE(session.waitForOutput(kQuestion, 20s));
  session.write("y");
  EXPECT_EQ(session.waitForExit(20s), (ExitStatus{Ending::Exited, 0}));
  EXPECT_EQ(session.output().find('\a'), std::string::npos) << "a key was refused";
  EXPECT_EQ(readFile(dir / "PELTARO.CFG"), kSaved);
}

// Typed while the shell still had the terminal: its line discipline made
// each Enter an LF, which is still the Enter key. The program starts once
// the line discipline has echoed the last line, so all of it waits there.
TEST(TypedInput, EnterTypedBeforeTheTerminalWasRawIsEnter) {
  TempDir dir;
  writeFile(dir / "USERS.DAT", "");
  PtySession session(shellInDirectory(
      dir, "while [ ! -e go ]; do sleep 0.01; done; exec " + peltaro() + " CONFIG"));
  session.write("users.dat\rguest\r60\r100\rsecret\r");
  ASSERT_TRUE(session.waitForOutput("secret\r\n", 20s));
  writeFile(dir / "go", "");
  ASSERT_TRUE(session.waitForOutput(kQuestion, 20s));
  session.write("y");
  EXPECT_EQ(session.waitForExit(20s), (ExitStatus{Ending::Exited, 0}));
  EXPECT_EQ(readFile(dir / "PELTARO.CFG"), kSaved);
}

// Input from a program that is slow to write it: the form is on the terminal
// while the program waits for the first line.
TEST(TypedInput, TheFormIsShownBeforePipedInputArrives) {
  TempDir dir;
  writeFile(dir / "USERS.DAT", "");
  ASSERT_EQ(::mkfifo((dir / "answers").c_str(), 0600), 0);
  PtySession session(shellInDirectory(dir, "cat answers | " + peltaro() + " CONFIG"));
  ASSERT_TRUE(session.waitForOutput(kFormShown, 20s));
  const int writer = ::open((dir / "answers").c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const std::string_view answers = "users.dat\nguest\n60\n100\nsecret\ny";
  EXPECT_EQ(::write(writer, answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
  ::close(writer);
  EXPECT_EQ(session.waitForExit(20s), (ExitStatus{Ending::Exited, 0}));
  EXPECT_EQ(readFile(dir / "PELTARO.CFG"), kSaved);
}

// The dialogue ends at the failure screen of a path that names nothing while
// the rest of the answer, typed fast, is still waiting: none of it may reach
// the shell, which here takes whatever is waiting into a file.
TEST(TypedInput, KeysTypedAheadForTheFormDoNotReachTheShell) {
  TempDir dir;
  PtySession session(shellInDirectory(
      dir, peltaro() + " CONFIG; stty -icanon min 0 time 10; head -c 4096 > left; echo ENDED"));
  ASSERT_TRUE(session.waitForOutput(kFormShown, 20s));
  // More than one read of the program takes, so that some is left waiting.
  std::string typedAhead = "nowhere/\r";
  while (typedAhead.size() < 1000) typedAhead += "guest\r60\r100\rsecret\r";
  session.write(typedAhead);
  ASSERT_TRUE(session.waitForOutput("ENDED", 20s));
  EXPECT_EQ(session.waitForExit(20s), (ExitStatus{Ending::Exited, 0}));
  EXPECT_NE(session.output().find("NOWHERE/USERS.DAT"), std::string::npos);
  EXPECT_EQ(readFile(dir / "left"), "");
}

}  // namespace
}  // namespace peltaro
