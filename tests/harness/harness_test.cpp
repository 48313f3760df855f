/*
 * Checks the tools that the program's terminal tests rely on, using captures and small shell
 * commands whose results are known beforehand. The capture parser is fed plain strings first, then
 * the same screen and cell types are read back from a live tmux terminal. Commands there are
 * started, waited for by screen text or by their end, and judged by screen, exit code and terminal
 * modes. The pseudo-terminal session is tested separately on raw bytes, query replies and ways of
 * ending. Tests that need tmux skip without it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_command.h"
#include "tests/harness/screen.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/tmux_terminal.h"

namespace peltaro::harness {
namespace {

using namespace std::chrono_literals;

// Builds an expected cell. Fields not set here keep the defaults of ScreenCell.
ScreenCell cellOf(std::string glyph, int foreground, int background, bool blink = false) {
  ScreenCell cell;
  cell.glyph = std::move(glyph);
  cell.foreground = foreground;
  cell.background = background;
  cell.blink = blink;
  return cell;
}

// The captures hold SGR sequences in the form tmux writes them.
TEST(ParseCaptureTest, ColoursBecomePcColourNumbers) {
  // Colours are expected in PC order, not SGR order: SGR 31 (red) becomes 4 and SGR 34 (blue)
  // becomes 1. Bold adds 8 to the foreground, so bold red is 4 + 8 = 12, the same as SGR 91.
  // Without any colour a cell is 7 on 0. Indexes above 15 are matched by their RGB value: 130 is
  // 16 + 3*36 + 1*6 + 0, a dark orange that counts as brown, 6.
  struct {
    const char* name;
    // A hex escape takes in every hex digit that follows it, so "\x0e" and a following "a" must
    // stay separate literals.
    std::string capture;
    // Row and column count from 1 in the parsed screen; escape sequences take up no column.
    int row;
    int column;
    ScreenCell expected;
  } cases[] = {
      // Basic and bright colours.
      {"bold red is light red", "\x1b[1m\x1b[31mA", 1, 1, cellOf("A", 12, 0)},
      {"bright red", "\x1b[91m\x1b[49mB", 1, 1, cellOf("B", 12, 0)},
      {"bold default is bright white", "\x1b[1m\x1b[39mB", 1, 1, cellOf("B", 15, 0)},
      {"yellow on blue, blinking", "\x1b[5m\x1b[93m\x1b[44mC", 1, 1, cellOf("C", 14, 1, true)},
      {"bright white on magenta", "\x1b[97m\x1b[45mF", 1, 1, cellOf("F", 15, 5)},
      {"bright background kept apart", "\x1b[100mG", 1, 1, cellOf("G", 7, 8)},
      {"yellow background is brown", "\x1b[43mH", 1, 1, cellOf("H", 7, 6)},
      // Indexed and true colours.
      {"indexed blue", "\x1b[38;5;4mx", 1, 1, cellOf("x", 1, 0)},
      {"indexed light blue", "\x1b[38;5;12mx", 1, 1, cellOf("x", 9, 0)},
      {"cube brown", "\x1b[38;5;130mD", 1, 1, cellOf("D", 6, 0)},
      {"cube light red on grey", "\x1b[38;5;203;48;5;248mr", 1, 1, cellOf("r", 12, 7)},
      {"indexed background", "\x1b[48;5;3mz", 1, 1, cellOf("z", 7, 6)},
      {"colour outside the 16", "\x1b[38;5;200mx", 1, 1, cellOf("x", kUnknownColour, 0)},
      {"true colour brown", "\x1b[38;2;170;85;0mt", 1, 1, cellOf("t", 6, 0)},
      {"true colour off the palette", "\x1b[48;2;1;2;3mt", 1, 1, cellOf("t", 7, kUnknownColour)},
      // Characters of the line-drawing set between SO and SI.
      {"line-drawing shade",
       "\x1b[94m\x0e"
       "aq\x0f"
       "a",
       1, 2, cellOf("─", 9, 0)},
      {"line-drawing set left",
       "\x0e"
       "a\x0f"
       "a",
       1, 2, cellOf("a", 7, 0)},
      // Reverse, resets and what carries over.
      {"reverse swaps", "\x1b[7m\x1b[32m\x1b[41mE", 1, 1, cellOf("E", 4, 2)},
      {"reset in a combined sequence", "\x1b[31;44;5mA\x1b[0;4mJ", 1, 2, cellOf("J", 7, 0)},
      {"reset ends blinking", "\x1b[5mX\x1b[0mY", 1, 2, cellOf("Y", 7, 0)},
      {"default colours", "\x1b[31;44mA\x1b[39mB\x1b[49mC", 1, 3, cellOf("C", 7, 0)},
      {"colours carry to the next row", "\x1b[31mA\nB", 2, 1, cellOf("B", 4, 0)},
      {"later cells keep earlier colours", "\x1b[36mab", 1, 2, cellOf("b", 3, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseCapture(c.capture).cell(c.row, c.column), c.expected);
  }
}

// The first row has four glyphs but more bytes, so x in column 4 shows that columns count
// characters. The 85 signs in the last row exceed the 80 columns, and the surplus is dropped
// instead of wrapping.
TEST(ParseCaptureTest, PlacesOneGlyphPerCell) {
  Screen screen = parseCapture("é►☺x\n\n  y\n" + std::string(85, '#'), 4, 80);
  EXPECT_EQ(screen.cell(1, 2).glyph, "►");
  EXPECT_EQ(screen.cell(1, 4).glyph, "x");
  EXPECT_EQ(screen.text(1), "é►☺x");
  // Cells tmux did not report stay blank and are marked as such; written
  // blanks are reported.
  EXPECT_FALSE(screen.cell(1, 5).reported);
  EXPECT_TRUE(screen.cell(3, 1).reported);
  EXPECT_EQ(screen.text(3), "  y");
  // Both column bounds are inclusive. Column 4 was not reported, yet a range gives it as a blank,
  // while the whole-row form above ends at the y.
  EXPECT_EQ(screen.text(3, 2, 4), " y ");
  EXPECT_EQ(screen.text(4), std::string(80, '#'));
  EXPECT_TRUE(screen.contains(" y"));
  EXPECT_FALSE(screen.contains("xy"));
  // The screen is 4 by 80, so row 5 and column 81 are the first positions outside it.
  EXPECT_THROW(screen.cell(5, 1), std::out_of_range);
  EXPECT_THROW(screen.cell(1, 81), std::out_of_range);
}

TEST(TempDirTest, HoldsFilesAndGoesWithThem) {
  // Declared outside the block so that the path can still be checked after the directory object is
  // destroyed.
  std::filesystem::path kept;
  // The explicit length is needed because the second byte is NUL, where a plain C string would
  // end. The other bytes would reveal a newline conversion or a text-mode end of file.
  const std::string bytes("a\0\r\n\xff\x1a", 6);
  {
    TempDir dir;
    kept = dir.path();
    ASSERT_TRUE(std::filesystem::is_directory(kept));
    std::filesystem::create_directory(dir / "sub");
    writeFile(dir / "sub" / "USERS.DAT", bytes);
    EXPECT_EQ(readFile(dir / "sub" / "USERS.DAT"), bytes);
    // Writing again replaces the contents: a shorter text must leave nothing of the six earlier
    // bytes.
    writeFile(dir / "sub" / "USERS.DAT", "x");
    EXPECT_EQ(readFile(dir / "sub" / "USERS.DAT"), "x");
    EXPECT_THROW(readFile(dir / "missing"), std::runtime_error);
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

// The name is looked up as one word, never run as a command line.
TEST(RunCommandTest, IsOnPathFindsProgramsByName) {
  EXPECT_TRUE(isOnPath("sh"));
  EXPECT_FALSE(isOnPath("peltaro-no-such-program"));
  // Run by a shell, this line would succeed through its second half and the name would seem to be
  // found.
  EXPECT_FALSE(isOnPath("peltaro-no-such-program || true"));
}

TEST(TmuxTerminalTest, ShowsColoursCursorAndTheWholeScreen) {
  PELTARO_SKIP_WITHOUT_TMUX();
  // The doubled backslashes leave the escapes to the shell's printf. E goes into the last cell,
  // which must not scroll the screen, and the cursor is then moved to row 5, column 10 and hidden.
  TmuxTerminal terminal({.command =
                             "printf '\\033[2J\\033[H\\033[1;31mX\\033[0m\\033[91mY"
                             "\\033[0;5;33;44mZ\\033[0m\\033[25;80HE\\033[5;10H\\033[?25l'"});
  ASSERT_TRUE(terminal.waitForExit());
  Screen screen = terminal.capture();
  EXPECT_EQ(screen.text(1), "XYZ");
  EXPECT_EQ(screen.cell(1, 1), cellOf("X", 12, 0));
  EXPECT_EQ(screen.cell(1, 2), cellOf("Y", 12, 0));
  EXPECT_EQ(screen.cell(1, 3), cellOf("Z", 6, 1, true));
  EXPECT_EQ(screen.cell(25, 80).glyph, "E");
  EXPECT_EQ(screen.cursor, (CursorState{5, 10, false}));
  EXPECT_EQ(terminal.cursor(), screen.cursor);
}

TEST(TmuxTerminalTest, TypedTextReachesTheCommand) {
  PELTARO_SKIP_WITHOUT_TMUX();
  TmuxTerminal terminal({.command = "cat"});
  // The leading dash shows that typed text is not mistaken for an option on its way to the
  // terminal.
  terminal.sendText("-hello world");
  terminal.sendKeys("Enter");
  // The terminal echoes the line, then cat writes it back.
  ASSERT_TRUE(terminal.waitFor([](const Screen& screen) {
    return screen.text(1) == "-hello world" && screen.text(2) == "-hello world";
  }));
  EXPECT_FALSE(terminal.exited());
  // At the start of a line Ctrl-D means end of input, so it has to follow Enter for cat to end.
  terminal.sendKeys("C-d");
  ASSERT_TRUE(terminal.waitForExit());
  EXPECT_EQ(terminal.exitCode(), 0);
}

TEST(TmuxTerminalTest, KeyNamesAndRawBytesArriveAsSequences) {
  PELTARO_SKIP_WITHOUT_TMUX();
  TmuxTerminal terminal(
      {.command = "stty raw -echo; echo ready; head -c 22 | od -An -tx1 | tr -s ' \\r\\n' ' '"});
  // The text appears after stty has run, so keys sent from here on are neither echoed nor held
  // back until a line ends.
  ASSERT_TRUE(terminal.waitFor("ready"));
  terminal.sendKeys("Left", "C-Left", "BTab", "F5", "Escape");
  terminal.sendHex("\x1b[[A");
  ASSERT_TRUE(terminal.waitForExit());
  // The keys give 3 + 6 + 3 + 5 + 1 bytes and the raw sequence 4, the 22 that head waits for; with
  // fewer it would go on waiting. tr joins the lines of od so that the bytes can be found as one
  // text.
  EXPECT_TRUE(terminal.capture().contains(
      " 1b 5b 44 1b 5b 31 3b 35 44 1b 5b 5a 1b 5b 31 35 7e 1b 1b 5b 5b 41"))
      << terminal.capture().dump();
}

TEST(TmuxTerminalTest, RecordsExitCodeAndTerminalModes) {
  PELTARO_SKIP_WITHOUT_TMUX();
  struct {
    const char* command;
    int exitCode;
    bool modesChanged;
  } cases[] = {
      {"exit 3", 3, false},
      {"stty -echo -icanon", 0, true},
      {"sh -c 'kill -INT $$'", 130, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    TmuxTerminal terminal({.command = c.command});
    ASSERT_TRUE(terminal.waitForExit());
    // A shell reports a command ended by a signal as 128 plus its number, so SIGINT (2) gives 130.
    EXPECT_EQ(terminal.exitCode(), c.exitCode);
    // Two empty readings would compare equal and pass for unchanged modes.
    EXPECT_FALSE(terminal.sttyBefore().empty());
    EXPECT_EQ(terminal.sttyBefore() != terminal.sttyAfter(), c.modesChanged);
  }
}

TEST(TmuxTerminalTest, RunsInTheGivenDirectoryAndEnvironment) {
  PELTARO_SKIP_WITHOUT_TMUX();
  TempDir dir;
  // The file must exist before the command lists the directory.
  writeFile(dir / "PELTARO.CFG", "");
  // The apostrophe in the value checks that it survives quoting. The listing fills just one row,
  // so the size, rows first, lands on row 3.
  TmuxTerminal terminal({.command = "echo \"$TERM $PELTARO_PROBE\"; ls; stty size",
                         .workingDirectory = dir.path(),
                         .environment = {{"PELTARO_PROBE", "it's here"}},
                         .term = "xterm"});
  ASSERT_TRUE(terminal.waitForExit());
  Screen screen = terminal.capture();
  EXPECT_EQ(screen.text(1), "xterm it's here");
  EXPECT_EQ(screen.text(2), "PELTARO.CFG");
  EXPECT_EQ(screen.text(3), "25 80");
}

TEST(TmuxTerminalTest, WaitingInVainShowsTheScreen) {
  PELTARO_SKIP_WITHOUT_TMUX();
  // The sleep outlasts both 100 ms waits below, so they run out while the command is still going.
  TmuxTerminal terminal({.command = "echo present; sleep 5"});
  ASSERT_TRUE(terminal.waitFor("present"));
  ::testing::AssertionResult absent = terminal.waitFor("absent", 100ms);
  EXPECT_FALSE(absent);
  EXPECT_NE(std::string(absent.message()).find("1 |present "), std::string::npos)
      << absent.message();
  EXPECT_FALSE(terminal.waitForExit(100ms));
}

// A test whose terminal is missing skips with the reason, and fails with it
// where terminals are required. This test program runs one such test again
// with a PATH that holds nothing but a shell.
TEST(TerminalsRequiredTest, AMissingTerminalSkipsOrFailsWithTheReason) {
  TempDir bare;
  std::filesystem::create_symlink("/bin/sh", bare / "sh");
  // The full path is needed because the PATH given to the second run does not lead to this
  // program.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const struct {
    const char* test;
    const char* reason;
  } cases[] = {
      {"TmuxTerminalTest.TypedTextReachesTheCommand", "tmux cannot be run"},
      {"GnuScreen.CtrlCEndsWithTheTerminalRestored", "GNU screen cannot be run"},
      {"Xterm.CtrlCEndsWithTheTerminalRestored", "Xvfb is not installed"},
  };
  for (const auto& c : cases) {
    for (const bool required : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.test << (required ? ", required" : ""));
      // The variable is removed explicitly for the run that should skip, or a value inherited from
      // the caller would turn the skip into a failure.
      const CommandResult run = runCommand(
          {"env", required ? "PELTARO_REQUIRE_TERMINALS=1" : "-uPELTARO_REQUIRE_TERMINALS",
           "PATH=" + bare.path().string(), self, std::string("--gtest_filter=") + c.test});
      EXPECT_EQ(run.exitCode, required ? 1 : 0) << run.output;
      // The exit code alone is not enough: a filter that matches no test also ends with 0 but
      // prints neither mark.
      EXPECT_NE(run.output.find(required ? "[  FAILED  ] " : "[  SKIPPED ] "), std::string::npos)
          << run.output;
      EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
    }
  }
}

// Raw mode lets the bytes through unchanged and without echo. Each head takes exactly one reply of
// 7 bytes: ESC [ 5 ; 17 R for the cursor and ESC [ ? 1 ; 2 c for the attributes.
TEST(PtySessionTest, RecordsBytesAndAnswersStartUpQueries) {
  // The cursor query arrives in two writes, as it may from a real program.
  PtySession session({.argv = {"/bin/sh", "-c",
                               "stty raw -echo; printf 'x\\001\\377y\\033['; sleep 0.2; "
                               "printf '6n'; head -c 7 | od -An -tx1; printf '\\033[c'; "
                               "head -c 7 | od -An -tx1"},
                      .reportedCursor = {5, 17, true}});
  EXPECT_EQ(session.waitForExit(5s), (ExitStatus{Ending::Exited, 0}));
  std::string output = session.output();
  // Searching backwards from position 0 tests for a prefix: nothing may come before x, and the
  // split query must be recorded as one sequence.
  EXPECT_EQ(output.rfind("x\x01\xffy\x1b[6n", 0), 0u);
  EXPECT_NE(output.find("1b 5b 35 3b 31 37 52"), std::string::npos) << output;
  EXPECT_NE(output.find("1b 5b 3f 31 3b 32 63"), std::string::npos) << output;
  // One report shows that the query cut in two was recognised, and not answered twice.
  EXPECT_EQ(session.cursorReportsSent(), 1);
  EXPECT_EQ(session.attributeRepliesSent(), 1);
}

TEST(PtySessionTest, TypedBytesReachTheProgramOnAnEightyByTwentyFiveTerminal) {
  PtySession session({.argv = {"sh", "-c", "stty size; read line; echo \"got $line\"; exit 4"}});
  ASSERT_TRUE(session.waitForOutput("25 80", 5s));
  session.write("abc\n");
  ASSERT_TRUE(session.waitForOutput("got abc", 5s));
  EXPECT_EQ(session.waitForExit(5s), (ExitStatus{Ending::Exited, 4}));
  // The program has ended by now, so text that it did not write makes the wait fail.
  EXPECT_FALSE(session.waitForOutput("never", 50ms));
}

// A signal the program met by itself is told apart from the SIGKILL sent when the time runs out:
// the 30-second sleep is cut off after 200 ms.
TEST(PtySessionTest, ReportsHowTheProgramEnded) {
  struct {
    const char* script;
    std::chrono::milliseconds timeout;
    ExitStatus expected;
  } cases[] = {
      {"exit 0", 5s, {Ending::Exited, 0}},
      {"kill -TERM $$", 5s, {Ending::Signalled, SIGTERM}},
      {"sleep 30", 200ms, {Ending::KilledOnTimeout, SIGKILL}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    PtySession session({.argv = {"sh", "-c", c.script}});
    EXPECT_EQ(session.waitForExit(c.timeout), c.expected);
  }
}

TEST(PtySessionTest, RefusesAProgramThatCannotStart) {
  EXPECT_THROW(PtySession({.argv = {"peltaro-no-such-program"}}), std::system_error);
  // The root directory exists but cannot be executed, so this start fails for another reason than
  // a name that is not found.
  EXPECT_THROW(PtySession({.argv = {"/"}}), std::system_error);
}

}  // namespace
}  // namespace peltaro::harness
