// Signals sent to the program while it waits on a real terminal (tmux): it
// gives the terminal back as it found it, shows the cursor, saves nothing,
// and dies of the signal; a stop and a continue leave it working.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/faults/fault_run.h"
#include "tests/harness/polling.h"
#include "tests/harness/process_state.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/run_command.h"
#include "tests/harness/screen_texts.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/tmux_terminal.h"

namespace peltaro {
namespace {

using faults::kFormShown;
using faults::kHitAnyKey;
using faults::kQuestion;
using harness::hasEnded;
using harness::processState;
using harness::shellQuote;
using harness::TempDir;
using harness::TmuxTerminal;
using harness::waitForInputWait;
using harness::waitForState;
using std::chrono::milliseconds;

constexpr milliseconds kWait{15000};
constexpr milliseconds kPoll{20};

// The program started so that its process id and terminal can be found.
std::string startCommand(const TempDir& dir) {
  const std::string run = "echo $$ > " + shellQuote((dir / "pid").string()) + "; tty > " +
                          shellQuote((dir / "tty").string()) + "; ulimit -c 0; exec " +
                          shellQuote(PELTARO_BINARY) + " CONFIG";
  return "sh -c " + shellQuote(run);
}

// The program on a real terminal in `dir`; `beforeStart` runs in the start
// shell first.
harness::TmuxOptions programIn(const TempDir& dir, const std::string& beforeStart = "") {
  harness::TmuxOptions options;
  options.command = beforeStart + startCommand(dir);
  options.workingDirectory = dir.path();
  return options;
}

// An interactive `shell` with job control on a real terminal in `dir`, its
// prompt "ready> ".
harness::TmuxOptions shellIn(const TempDir& dir, const std::string& shell) {
  harness::TmuxOptions options;
  options.command = shell;
  options.environment = {{"PS1", "ready> "}};
  options.workingDirectory = dir.path();
  return options;
}

// The first line of a file the start shell writes, once it is there.
std::string firstLine(const std::filesystem::path& file) {
  return harness::firstLineOf(file, kWait);
}

// The program's process id, as its start shell recorded it in `dir`.
pid_t programId(const TempDir& dir) { return harness::processIdIn(dir / "pid", kWait); }

std::string sttyOf(const std::string& tty) {
  return harness::withoutLineEnd(harness::runCommand({"stty", "-F", tty, "-g"}).output);
}

// The run ended by `signal` with the terminal's modes as they were before
// it and the cursor shown, and nothing was saved.
void expectEndedBy(int signal, const TmuxTerminal& terminal, const TempDir& dir) {
  ASSERT_TRUE(terminal.waitForExit(kWait));
  EXPECT_EQ(terminal.exitCode(), 128 + signal);
  EXPECT_EQ(terminal.sttyAfter(), terminal.sttyBefore());
  EXPECT_TRUE(terminal.cursor().visible);
  EXPECT_FALSE(std::filesystem::exists(dir / "PELTARO.CFG"));
}

// Types a whole dialogue up to its question, where the cursor is hidden and
// any key would save.
testing::AssertionResult reachTheQuestion(TmuxTerminal& terminal) {
  for (const char* field : {"users.dat", "guest", "60", "100", "pw"}) {
    terminal.sendText(field);
    terminal.sendKeys("Enter");
  }
  return terminal.waitFor(kQuestion, kWait);
}

// The program at its question: its process and terminal as the start
// script recorded them, and the modes it set there.
struct ProgramAtTheQuestion {
  pid_t pid = 0;
  std::string tty;
  std::string raw;
};

// Types the dialogue from the form up to its question, then reads where the
// program runs and its modes, which must be its own, not the terminal's.
void reachTheQuestionInRawModes(TmuxTerminal& terminal, const TempDir& dir,
                                ProgramAtTheQuestion& program) {
  ASSERT_TRUE(terminal.waitFor(kFormShown, kWait));
  ASSERT_TRUE(reachTheQuestion(terminal));
  program.pid = programId(dir);
  program.tty = firstLine(dir / "tty");
  program.raw = sttyOf(program.tty);
  ASSERT_NE(program.raw, terminal.sttyBefore());
}

enum class Moment { TypingAField, AtTheQuestion, AfterABreak };

const char* momentName(Moment moment) {
  switch (moment) {
    case Moment::TypingAField:
      return "in a field";
    case Moment::AtTheQuestion:
      return "at the question";
    case Moment::AfterABreak:
      return "at the break's prompt";
  }
  return "";
}

TEST(Signals, AnEndingOrCrashSignalRestoresTheTerminalAndSavesNothing) {
  PELTARO_SKIP_WITHOUT_TMUX();
  const struct {
    int signal;
    Moment moment;
  } cases[] = {
      {SIGTERM, Moment::TypingAField},  {SIGTERM, Moment::AtTheQuestion},
      {SIGHUP, Moment::AtTheQuestion},  {SIGINT, Moment::AtTheQuestion},
      {SIGQUIT, Moment::AtTheQuestion}, {SIGSEGV, Moment::AtTheQuestion},
      {SIGSEGV, Moment::TypingAField},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::Message() << sigabbrev_np(row.signal) << " " << momentName(row.moment));
    TempDir dir;
    harness::writeFile(dir / "USERS.DAT", "");
    TmuxTerminal terminal(programIn(dir));
    ASSERT_TRUE(terminal.waitFor(kFormShown, kWait));
    if (row.moment == Moment::TypingAField) {
      terminal.sendText("abc");
      ASSERT_TRUE(terminal.waitFor("abc", kWait));
    } else {
      ASSERT_TRUE(reachTheQuestion(terminal));
      // Hidden here, so seeing it afterwards shows that it was given back.
      ASSERT_FALSE(terminal.cursor().visible);
    }
    const pid_t pid = programId(dir);
    ASSERT_EQ(::kill(pid, row.signal), 0);

    ASSERT_NO_FATAL_FAILURE(expectEndedBy(row.signal, terminal, dir));
  }
}

// Every other signal whose default action ends the process is handled like
// TERM. The start shell is a plain sh, which never touches the terminal's
// modes itself, so what it records after the program is what the program
// left.
TEST(Signals, EveryOtherEndingSignalRestoresTheTerminalAndSavesNothing) {
  PELTARO_SKIP_WITHOUT_TMUX();
  const int cases[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,  SIGXCPU,      SIGSYS,
                       SIGTRAP, SIGIO,   SIGPWR,  SIGSTKFLT, SIGRTMIN, SIGRTMIN + 7, SIGRTMAX};
  for (const int signal : cases) {
    SCOPED_TRACE(testing::Message() << "signal " << signal << " "
                                    << (sigabbrev_np(signal) ? sigabbrev_np(signal) : "RT"));
    TempDir dir;
    harness::writeFile(dir / "USERS.DAT", "");
    TmuxTerminal terminal(programIn(dir));
    ASSERT_TRUE(terminal.waitFor(kFormShown, kWait));
    ASSERT_TRUE(reachTheQuestion(terminal));
    ASSERT_FALSE(terminal.cursor().visible);
    const pid_t pid = programId(dir);
    ASSERT_EQ(::kill(pid, signal), 0);

    ASSERT_NO_FATAL_FAILURE(expectEndedBy(signal, terminal, dir));
  }
}

// A signal the parent set to be ignored stays ignored: the dialogue goes on
// and saves when asked to.
TEST(Signals, ASignalIgnoredByTheParentStaysIgnored) {
  PELTARO_SKIP_WITHOUT_TMUX();
  for (const int signal : {SIGUSR1, SIGTERM}) {
    SCOPED_TRACE(sigabbrev_np(signal));
    TempDir dir;
    harness::writeFile(dir / "USERS.DAT", "");
    TmuxTerminal terminal(programIn(dir, "trap '' " + std::string(sigabbrev_np(signal)) + "; "));
    ASSERT_TRUE(terminal.waitFor(kFormShown, kWait));
    ASSERT_TRUE(reachTheQuestion(terminal));
    const pid_t pid = programId(dir);
    ASSERT_EQ(::kill(pid, signal), 0);
    terminal.sendText("y");

    ASSERT_TRUE(terminal.waitForExit(kWait));
    EXPECT_EQ(terminal.exitCode(), 0);
    EXPECT_EQ(terminal.sttyAfter(), terminal.sttyBefore());
    EXPECT_TRUE(std::filesystem::exists(dir / "PELTARO.CFG"));
  }
}

// With the keys read from redirected input, the terminal's own signal keys
// still work: Ctrl-C and Ctrl-\ end the program by their signals. The input
// is a pipe that stays open and silent, so only a signal can end the wait.
TEST(Signals, TheSignalKeysWorkWhileKeysComeFromRedirectedInput) {
  const struct {
    const char* key;
    int signal;
  } cases[] = {{"\x03", SIGINT}, {"\x1c", SIGQUIT}};
  for (const auto& row : cases) {
    SCOPED_TRACE(sigabbrev_np(row.signal));
    TempDir dir;
    harness::writeFile(dir / "USERS.DAT", "");
    const std::string keys = (dir / "keys").string();
    ASSERT_EQ(::mkfifo(keys.c_str(), 0600), 0);
    // Held open for writing here, so that the program's read neither ends
    // nor blocks in its open.
    const int writer = ::open(keys.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    harness::PtyOptions options;
    options.argv = {
        "sh", "-c",
        "echo $$ > pid; ulimit -c 0; exec " + shellQuote(PELTARO_BINARY) + " CONFIG < keys"};
    options.workingDirectory = dir.path();
    harness::PtySession session(options);
    // Nothing is drawn before the first line is read; the key is typed once
    // the program waits for that line, its terminal set up by then.
    ASSERT_TRUE(waitForInputWait(programId(dir), PELTARO_BINARY, kWait));
    session.write(row.key);
    const harness::ExitStatus status = session.waitForExit(kWait);
    ::close(writer);
    EXPECT_EQ(status, (harness::ExitStatus{harness::Ending::Signalled, row.signal}));
    // The cursor shown again, then the key modes a shell expects.
    EXPECT_TRUE(session.output().ends_with("\x1b[?25h\x1b[?1l\x1b>"))
        << "the terminal is not given back";
    EXPECT_FALSE(std::filesystem::exists(dir / "PELTARO.CFG"));
  }
}

// Polls until the terminal's modes are `modes`.
testing::AssertionResult waitForModes(const std::string& tty, const std::string& modes) {
  if (harness::pollUntil([&] { return sttyOf(tty) == modes; }, kWait, kPoll)) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "the modes stayed " << sttyOf(tty);
}

// Something else uses the terminal while the program does not look: it
// resets the modes (as a shell's line editor or `stty sane` would) and
// writes a line over the form.
void useTheTerminalMeanwhile(const std::string& tty) {
  ASSERT_EQ(harness::runCommand({"stty", "-F", tty, "sane"}).exitCode, 0);
  std::ofstream(tty) << "SOMETHING ELSE\r\n";
}

// A continue, after a STOP that the program cannot see or without any stop,
// finds the terminal's modes changed by whoever ran meanwhile: the program
// sets its own modes again and draws the whole screen anew. The start shell
// is a plain sh without job control, so only the program touches the modes.
TEST(Signals, AContinueSetsTheModesAgainAndRedraws) {
  PELTARO_SKIP_WITHOUT_TMUX();
  for (const bool stopped : {true, false}) {
    SCOPED_TRACE(stopped ? "STOP, then CONT" : "CONT alone");
    TempDir dir;
    harness::writeFile(dir / "USERS.DAT", "");
    TmuxTerminal terminal(programIn(dir));
    ProgramAtTheQuestion program;
    ASSERT_NO_FATAL_FAILURE(reachTheQuestionInRawModes(terminal, dir, program));
    const auto& [pid, tty, raw] = program;

    if (stopped) {
      ASSERT_EQ(::kill(pid, SIGSTOP), 0);
      ASSERT_TRUE(waitForState(pid, 'T', kWait));
    }
    ASSERT_NO_FATAL_FAILURE(useTheTerminalMeanwhile(tty));
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    EXPECT_TRUE(waitForModes(tty, raw));
    EXPECT_TRUE(terminal.waitFor(
        [](const harness::Screen& screen) {
          return screen.text(9) == kQuestion && !screen.contains("SOMETHING ELSE");
        },
        kWait));

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_NO_FATAL_FAILURE(expectEndedBy(SIGTERM, terminal, dir));
  }
}

// Brings the dialogue in `session` to `moment`: the form's first field with
// some text typed, the question, or the break's "Hit any key" prompt.
testing::AssertionResult reach(Moment moment, harness::PtySession& session) {
  if (testing::AssertionResult form = session.waitForOutput(kFormShown, kWait); !form) return form;
  if (moment == Moment::AtTheQuestion) {
    session.write("users.dat\rguest\r60\r100\rpw\r");
    return session.waitForOutput(kQuestion, kWait);
  }
  session.write("abc");
  testing::AssertionResult typed = session.waitForOutput("abc", kWait);
  if (!typed || moment == Moment::TypingAField) return typed;
  session.write("\x03");
  return session.waitForOutput(kHitAnyKey, kWait);
}

// The terminal closed under the program while HUP is ignored, by the shell
// that is the session leader and stays as well: no signal comes, so the
// program hears of it only from its reads. It ends within seconds, instead
// of waiting or spinning for ever; so also where it writes nothing while it
// waits (at the question and at the break's prompt), which would otherwise
// tell it too.
TEST(Signals, TheTerminalGoingAwayEndsTheProgramWithoutSpinning) {
  constexpr milliseconds kEndWithin{10000};
  constexpr milliseconds kMostProcessorTime{1000};
  for (const Moment moment : {Moment::TypingAField, Moment::AtTheQuestion, Moment::AfterABreak}) {
    SCOPED_TRACE(momentName(moment));
    TempDir dir;
    harness::writeFile(dir / "USERS.DAT", "");
    harness::PtyOptions options;
    // The echo keeps the shell from replacing itself with the program.
    options.argv = {"sh", "-c", "trap '' HUP; " + startCommand(dir) + "; echo ended"};
    options.workingDirectory = dir.path();
    harness::PtySession session(options);
    ASSERT_TRUE(reach(moment, session));
    const pid_t pid = programId(dir);
    ASSERT_TRUE(waitForInputWait(pid, PELTARO_BINARY, kWait));
    const std::optional<milliseconds> before = harness::processorTime(pid);
    ASSERT_TRUE(before);

    session.hangUp();
    // The last time seen before the program is gone: its parent may reap it
    // at once.
    milliseconds used = *before;
    const bool ended = harness::pollUntil(
        [&] {
          if (const auto now = harness::processorTime(pid)) used = *now;
          return hasEnded(pid);
        },
        kEndWithin, kPoll);
    if (!ended) ::kill(pid, SIGKILL);
    EXPECT_TRUE(ended) << "still running " << kEndWithin.count()
                       << " ms after its terminal went away, in state " << processState(pid);
    EXPECT_LT((used - *before).count(), kMostProcessorTime.count())
        << "ms of processor time used after the terminal went away";
    EXPECT_FALSE(std::filesystem::exists(dir / "PELTARO.CFG"));
  }
}

// The terminal closed under the program, which is the session leader: with
// HUP at its default the hang-up ends it by HUP, as the kernel's would; with
// HUP ignored by the parent it stays ignored, and the program ends as any
// ending without a signal does, with status 0. Either way nothing is saved.
TEST(Signals, TheTerminalGoingAwayEndsByHupOnlyWhereHupIsNotIgnored) {
  const struct {
    const char* beforeStart;
    harness::ExitStatus expected;
  } cases[] = {
      {"", {harness::Ending::Signalled, SIGHUP}},
      {"trap '' HUP; ", {harness::Ending::Exited, 0}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.beforeStart);
    TempDir dir;
    harness::writeFile(dir / "USERS.DAT", "");
    harness::PtyOptions options;
    options.argv = {"sh", "-c",
                    std::string(row.beforeStart) + "echo $$ > pid; ulimit -c 0; exec " +
                        shellQuote(PELTARO_BINARY) + " CONFIG"};
    options.workingDirectory = dir.path();
    harness::PtySession session(options);
    ASSERT_TRUE(session.waitForOutput(kFormShown, kWait));
    ASSERT_TRUE(waitForInputWait(programId(dir), PELTARO_BINARY, kWait));

    session.hangUp();
    EXPECT_EQ(session.waitForExit(kWait), row.expected);
    EXPECT_FALSE(std::filesystem::exists(dir / "PELTARO.CFG"));
  }
}

// Stopped by TSTP under a shell with job control, then continued with fg.
TEST(Signals, AStopGivesTheTerminalBackAndFgResumesTheDialogue) {
  PELTARO_SKIP_WITHOUT_TMUX();
  TempDir dir;
  harness::writeFile(dir / "USERS.DAT", "");
  // No line editing, so that the shell leaves the terminal's modes alone.
  TmuxTerminal terminal(shellIn(dir, "bash --norc --noprofile --noediting -i"));
  ASSERT_TRUE(terminal.waitFor("ready>", kWait));
  terminal.sendText(startCommand(dir) + "\n");
  ProgramAtTheQuestion program;
  ASSERT_NO_FATAL_FAILURE(reachTheQuestionInRawModes(terminal, dir, program));
  const auto& [pid, tty, raw] = program;

  ASSERT_EQ(::kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(waitForState(pid, 'T', kWait));
  ASSERT_TRUE(terminal.waitFor("Stopped", kWait));
  EXPECT_EQ(sttyOf(tty), terminal.sttyBefore());
  EXPECT_TRUE(terminal.cursor().visible);

  terminal.sendText("fg\n");
  // Drawn anew: the question back on a screen of its own, the cursor hidden.
  ASSERT_TRUE(terminal.waitFor(
      [](const harness::Screen& screen) {
        return screen.text(9) == kQuestion && !screen.contains("Stopped") && !screen.cursor.visible;
      },
      kWait));
  EXPECT_EQ(sttyOf(tty), raw);
  EXPECT_EQ(processState(pid) == 'T', false);

  // The program counts its terminal as raw again after fg: a second stop
  // gives it back once more, the cursor shown (the shell shows none).
  ASSERT_EQ(::kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(waitForState(pid, 'T', kWait));
  ASSERT_TRUE(terminal.waitFor("Stopped", kWait));
  EXPECT_TRUE(terminal.cursor().visible)
      << "the second stop left the terminal as the program set it";
  terminal.sendText("fg\n");
  ASSERT_TRUE(terminal.waitFor(
      [](const harness::Screen& screen) {
        return screen.text(9) == kQuestion && !screen.contains("Stopped");
      },
      kWait));

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  ASSERT_TRUE(terminal.waitFor("ready>", kWait));
  terminal.sendText("exit $?\n");
  ASSERT_NO_FATAL_FAILURE(expectEndedBy(SIGTERM, terminal, dir));
}

// A stop that comes just as the terminal's modes change, into raw mode or
// back (the interposer stops the program right before and right after the
// change), finds the terminal given back: the stopped job never leaves the
// shell a raw terminal, and fg lets the update run finish. dash leaves a
// stopped job's modes as they are, where bash would put its own back.
TEST(Signals, AStopAsTheModesChangeLeavesTheShellItsTerminal) {
  PELTARO_SKIP_WITHOUT_TMUX();
  for (const int call : {1, 2}) {  // the change into raw mode, the change back
    SCOPED_TRACE(call);
    TempDir dir;
    harness::writeFile(dir / "USERS.DAT", faults::usersBefore());
    harness::writeFile(dir / "PELTARO.CFG", faults::kDialogueSettings);
    TmuxTerminal terminal(shellIn(dir, "dash -i"));
    ASSERT_TRUE(terminal.waitFor("ready>", kWait));
    const std::string run =
        "echo $$ > pid; tty > tty; LD_PRELOAD=" + shellQuote(PELTARO_FAULT_INTERPOSER_PATH) +
        " ASAN_OPTIONS=verify_asan_link_order=0 PELTARO_FAULT_OPERATION=tcsetattr"
        " PELTARO_FAULT_CALL=" +
        std::to_string(call) + " PELTARO_FAULT_ACTION=stop exec " + shellQuote(PELTARO_BINARY);
    terminal.sendText("sh -c " + shellQuote(run) + "\n");
    const pid_t pid = programId(dir);
    const std::string tty = firstLine(dir / "tty");
    const auto gone = [pid] { return hasEnded(pid); };
    int stops = 0;
    for (; stops < 3; ++stops) {
      ASSERT_TRUE(
          harness::pollUntil([&] { return gone() || processState(pid) == 'T'; }, kWait, kPoll));
      if (gone()) break;
      EXPECT_EQ(sttyOf(tty), terminal.sttyBefore()) << "at stop " << stops + 1;
      terminal.sendText("fg\n");
      // A stop that follows at once may hide the moment it ran again.
      (void)harness::pollUntil([&] { return processState(pid) != 'T'; }, kWait, kPoll);
    }
    EXPECT_EQ(stops, 1) << "the stops before and after the change count as one";
    ASSERT_TRUE(terminal.waitFor(harness::kAllDone, kWait));
    EXPECT_EQ(sttyOf(tty), terminal.sttyBefore());
    EXPECT_EQ(harness::readFile(dir / "USERS.DAT"), faults::usersAfter());
  }
}

// A stop while no key is awaited: the update run held in its record write
// is stopped and brought back with fg; the next thing it shows is drawn on
// a screen of its own, the shell's lines gone from it.
TEST(Signals, AStopDuringTheRecordWriteIsRedrawnAfterFg) {
  PELTARO_SKIP_WITHOUT_TMUX();
  TempDir dir;
  harness::writeFile(dir / "USERS.DAT", faults::usersBefore());
  harness::writeFile(dir / "PELTARO.CFG", faults::kDialogueSettings);
  const std::filesystem::path hold = dir / "hold";
  ASSERT_EQ(::mkfifo(hold.c_str(), 0600), 0);
  TmuxTerminal terminal(shellIn(dir, "dash -i"));
  ASSERT_TRUE(terminal.waitFor("ready>", kWait));
  const std::string run = "echo $$ > pid; LD_PRELOAD=" + shellQuote(PELTARO_FAULT_INTERPOSER_PATH) +
                          " ASAN_OPTIONS=verify_asan_link_order=0 PELTARO_FAULT_OPERATION=pwrite"
                          " PELTARO_FAULT_PATH='*USERS.DAT' PELTARO_FAULT_ACTION=hold"
                          " PELTARO_FAULT_LOG=hold exec " +
                          shellQuote(PELTARO_BINARY);
  terminal.sendText("sh -c " + shellQuote(run) + "\n");
  const pid_t pid = programId(dir);
  // Held: the line before the write is shown, the write waits for its log.
  ASSERT_TRUE(terminal.waitFor("Updating the guest user's account....", kWait));
  ASSERT_EQ(::kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(waitForState(pid, 'T', kWait));
  ASSERT_TRUE(terminal.waitFor("Stopped", kWait));
  terminal.sendText("fg\n");
  ASSERT_TRUE(harness::pollUntil([&] { return processState(pid) != 'T'; }, kWait, kPoll));
  // Let go: opened without waiting, so that a program that never comes to
  // its hold fails the test instead of hanging it.
  const int reader = ::open(hold.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(terminal.waitFor(harness::kAllDone, kWait));
  ::close(reader);
  const harness::Screen screen = terminal.capture();
  EXPECT_FALSE(screen.contains("Stopped")) << screen.dump();
  EXPECT_EQ(screen.text(2), "- PELTARO v1.00 -  By Tambrelwicker");
  EXPECT_EQ(screen.text(7), "Updating the guest user's account....");
  EXPECT_EQ(screen.text(9), harness::kAllDone);
  EXPECT_TRUE(harness::readFile(dir / "USERS.DAT") == faults::usersAfter())
      << "the guest was not reset";
}

}  // namespace
}  // namespace peltaro
