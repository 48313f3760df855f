// The built program in a real terminal (tmux, 80x25): what it draws, how it
// reads keys, and that the terminal is given back as it was found.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "testing/program_fixture.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/run_command.h"
#include "tests/harness/screen_texts.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/tmux_terminal.h"

namespace peltaro {
namespace {

using harness::readFile;
using harness::TempDir;
using harness::TmuxOptions;
using harness::TmuxTerminal;
using harness::writeFile;

TmuxOptions inDirectory(const TempDir& dir, std::string_view arguments) {
  TmuxOptions options;
  options.command = harness::shellQuote(PELTARO_BINARY) + " " + std::string(arguments);
  options.workingDirectory = dir.path();
  return options;
}

struct Colours {
  int row, column;
  const char* glyph;
  int foreground, background;
};

void expectColours(const harness::Screen& screen, std::initializer_list<Colours> cells) {
  for (const auto& c : cells) {
    SCOPED_TRACE(::testing::Message() << "row " << c.row << " column " << c.column);
    const auto& cell = screen.cell(c.row, c.column);
    EXPECT_EQ(cell.glyph, c.glyph);
    EXPECT_EQ(cell.foreground, c.foreground);
    EXPECT_EQ(cell.background, c.background);
  }
}

TEST(Terminal, AWholeDialogueTypedWithEditingKeys) {
  PELTARO_SKIP_WITHOUT_TMUX();
  TempDir dir;
  std::filesystem::create_directory(dir / "host");
  writeFile(dir / "host" / "users.dat", "");
  TmuxTerminal terminal(inDirectory(dir, "CONFIG"));
  ASSERT_TRUE(terminal.waitFor(harness::kFormShown));

  const harness::Screen form = terminal.capture();
  EXPECT_EQ(form.text(3), "                   - PELTARO v1.00 Configuration Program -");
  expectColours(form, {{3, 20, "-", 14, 0},
                       {3, 22, "P", 13, 0},
                       {3, 32, ".", 11, 0},
                       {4, 32, "B", 10, 0},
                       {6, 1, "░", 9, 0},
                       {8, 5, "E", 11, 3},
                       {8, 47, " ", 11, 4},
                       {9, 7, "▒", 1, 0},
                       {11, 47, "█", 3, 3},
                       {14, 5, "R", 10, 2},
                       {17, 5, "H", 7, 5},
                       {20, 5, "S", 14, 6},
                       {20, 70, " ", 14, 2}});
  EXPECT_EQ(form.cursor, (harness::CursorState{8, 47, true}));

  // "hxst", then Home, Right and an overwriting "o": "host".
  terminal.sendText("hxst");
  terminal.sendKeys("Home", "Right");
  terminal.sendText("o");
  ASSERT_TRUE(terminal.waitFor("host"));
  EXPECT_EQ(terminal.capture().cell(8, 47).foreground, 12);
  terminal.sendKeys("Enter");
  // "guest usr", one back, insert "e": "guest user".
  terminal.sendText("guest usr");
  terminal.sendKeys("Left", "IC");
  terminal.sendText("e");
  ASSERT_TRUE(terminal.waitFor("guest user"));
  terminal.sendKeys("Enter");
  terminal.sendText("60");
  terminal.sendKeys("Enter");
  terminal.sendText("100");
  terminal.sendKeys("Enter");
  terminal.sendText("secret");
  terminal.sendKeys("Enter");
  ASSERT_TRUE(terminal.waitFor(harness::kQuestion));

  const harness::Screen summary = terminal.capture();
  EXPECT_EQ(summary.text(3, 1, 60),
            "Guest Users Name :" + std::string(31, ' ') + "GUEST USER" + std::string(1, ' '));
  EXPECT_EQ(summary.text(4), "Set Guest's Time Left to :" + std::string(23, ' ') + "60");
  EXPECT_EQ(summary.cell(3, 50).foreground, 10);
  EXPECT_EQ(summary.cell(9, 1).foreground, 13);
  EXPECT_FALSE(summary.cursor.visible);

  terminal.sendText("y");
  ASSERT_TRUE(terminal.waitForExit());
  EXPECT_EQ(terminal.exitCode(), 0);
  EXPECT_EQ(terminal.sttyAfter(), terminal.sttyBefore());
  const harness::Screen end = terminal.capture();
  EXPECT_EQ(end.text(2), harness::kSavedLine);
  EXPECT_EQ(end.cursor, (harness::CursorState{5, 1, true}));
  EXPECT_EQ(readFile(dir / "PELTARO.CFG"),
            "HOST\\USERS.DAT\r\nGUEST USER\r\n 60 \r\n 100 \r\nSECRET\r\n");
}

// After a break, a key ends the program cleanly: exit code 0, the
// terminal's modes as they were.
void expectAKeyToReturnToTheSystem(TmuxTerminal& terminal) {
  // Keys typed during the short pause are thrown away, so press until one counts.
  for (int press = 0; press < 50 && !terminal.exited(); ++press) {
    terminal.sendText("x");
    (void)terminal.waitForExit(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(terminal.waitForExit());
  EXPECT_EQ(terminal.exitCode(), 0);
  EXPECT_EQ(terminal.sttyAfter(), terminal.sttyBefore());
}

TEST(Terminal, BreakInAFieldPromptsForAKeyAndSavesNothing) {
  PELTARO_SKIP_WITHOUT_TMUX();
  TempDir dir;
  TmuxTerminal terminal(inDirectory(dir, "config"));
  ASSERT_TRUE(terminal.waitFor("Enter path"));
  terminal.sendText("abc");
  terminal.sendKeys("C-c");
  ASSERT_TRUE(terminal.waitFor(harness::kHitAnyKey));
  const harness::Screen screen = terminal.capture();
  EXPECT_EQ(screen.text(8, 47, 56), "abc*Break*");
  EXPECT_EQ(screen.text(9, 1, 31), harness::kHitAnyKey);
  ASSERT_NO_FATAL_FAILURE(expectAKeyToReturnToTheSystem(terminal));
  EXPECT_EQ(terminal.capture().cursor, (harness::CursorState{10, 1, true}));
  EXPECT_FALSE(std::filesystem::exists(dir / "PELTARO.CFG"));
}

// At 40x10 no part of the form shows, only the notice of the two sizes;
// what ends the program shows what fits, the prompt in view.
TEST(Terminal, ASmallTerminalShowsTheSizeNoticeInsteadOfPartOfTheForm) {
  PELTARO_SKIP_WITHOUT_TMUX();
  TempDir dir;
  TmuxOptions options = inDirectory(dir, "config");
  options.rows = 10;
  options.columns = 40;
  TmuxTerminal terminal(options);
  ASSERT_TRUE(terminal.waitFor("Form needs 80x24; terminal is 40x10."));
  const harness::Screen screen = terminal.capture();
  for (int row = 1; row <= 10; ++row) {
    EXPECT_EQ(screen.text(row).find("PELTARO"), std::string::npos) << screen.text(row);
  }
  terminal.sendText("abc");
  terminal.sendKeys("C-c");
  ASSERT_TRUE(terminal.waitFor(harness::kHitAnyKey));
  EXPECT_FALSE(terminal.capture().contains("Form needs"));
  ASSERT_NO_FATAL_FAILURE(expectAKeyToReturnToTheSystem(terminal));
}

// The update run's lines on a terminal of 40x8: the last of them in view.
TEST(Terminal, ASmallTerminalShowsTheLastLinesOfTheUpdateRun) {
  PELTARO_SKIP_WITHOUT_TMUX();
  TempDir dir;
  writeFile(dir / "USERS.DAT", testing::userFileBytes({"X", "GUEST"}));
  writeFile(dir / "PELTARO.CFG", "USERS.DAT\r\nGUEST\r\n 60 \r\n 100 \r\nPW\r\n");
  TmuxOptions options = inDirectory(dir, "");
  options.rows = 8;
  options.columns = 40;
  TmuxTerminal terminal(options);
  ASSERT_TRUE(terminal.waitForExit());
  const harness::Screen screen = terminal.capture();
  EXPECT_EQ(screen.text(2), "Reading the config file....");
  EXPECT_EQ(screen.text(5), "Updating the guest user's account....");
  EXPECT_EQ(screen.text(7), harness::kAllDone);
  EXPECT_EQ(screen.cursor, (harness::CursorState{8, 1, true}));
}

// 80x24, the size xterm, tmux, GNU screen and ssh start at, and tmux's own
// pane under its status line: the form and every screen after it show
// whole, as at 80x25.
TEST(Terminal, At80x24TheFormAndItsEndingShowWhole) {
  PELTARO_SKIP_WITHOUT_TMUX();
  const struct {
    const char* name;
    int rows;
    bool statusLine;
  } worlds[] = {{"tmux at 80x25 with its status line", 25, true}, {"an 80x24 terminal", 24, false}};
  for (const auto& world : worlds) {
    SCOPED_TRACE(world.name);
    TempDir dir;
    writeFile(dir / "USERS.DAT", "");
    TmuxOptions options = inDirectory(dir, "CONFIG");
    options.rows = world.rows;
    options.statusLine = world.statusLine;
    TmuxTerminal terminal(options);
    ASSERT_TRUE(terminal.waitFor("Set the guest users password to?"));
    const harness::Screen form = terminal.capture();
    EXPECT_EQ(form.text(3), "                   - PELTARO v1.00 Configuration Program -");
    expectColours(form, {{20, 47, " ", 14, 2}, {23, 80, "░", 9, 0}});
    EXPECT_EQ(form.cursor, (harness::CursorState{8, 47, true}));
    for (const char* entry : {"users.dat", "guest", "60", "100", "pw"}) {
      terminal.sendText(entry);
      terminal.sendKeys("Enter");
    }
    ASSERT_TRUE(terminal.waitFor(harness::kQuestion));
    terminal.sendText("y");
    ASSERT_TRUE(terminal.waitForExit());
    EXPECT_EQ(terminal.capture().text(2), harness::kSavedLine);
    EXPECT_EQ(readFile(dir / "PELTARO.CFG"), "USERS.DAT\r\nGUEST\r\n 60 \r\n 100 \r\nPW\r\n");
  }
}

// The Linux console's keys are chosen by the TERM the program sees: there
// Pause (`CSI P`) is Ctrl-Break, elsewhere the same bytes are F1, a key the
// line editor refuses.
TEST(Terminal, TheLinuxConsolesKeysFollowTerm) {
  PELTARO_SKIP_WITHOUT_TMUX();
  const struct {
    const char* term;
    bool breaks;
  } cases[] = {{"linux", true}, {"xterm-256color", false}, {"screen", false}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.term);
    TempDir dir;
    TmuxOptions options = inDirectory(dir, "CONFIG");
    options.term = row.term;
    TmuxTerminal terminal(options);
    ASSERT_TRUE(terminal.waitFor("Enter path"));
    terminal.sendText("abc");
    terminal.sendHex("\x1b[P");
    terminal.sendText("d");
    if (row.breaks) {
      EXPECT_TRUE(terminal.waitFor(harness::kHitAnyKey));
      EXPECT_EQ(terminal.capture().text(8, 47, 56), "abc*Break*");
    } else {
      EXPECT_TRUE(terminal.waitFor("abcd"));
      EXPECT_FALSE(terminal.capture().contains("Break"));
    }
  }
}

// What a user feels of the Esc delay: from the Esc byte on the terminal to
// the line being erased on the screen, measured on a pseudo-terminal. The
// program waits 40 ms for the rest of a sequence; the bound leaves room for
// a loaded machine, the best of a few tries counts.
TEST(Terminal, ALoneEscErasesTheLineAfterAShortDelay) {
  using std::chrono::milliseconds;
  using std::chrono::steady_clock;
  TempDir dir;
  harness::PtyOptions options;
  options.argv = {PELTARO_BINARY, "CONFIG"};
  options.workingDirectory = dir.path();
  harness::PtySession session(options);
  ASSERT_TRUE(session.waitForOutput("Enter path", milliseconds(15000)));
  milliseconds best = milliseconds::max();
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::string typed = "typed" + std::to_string(attempt);
    session.write(typed);
    ASSERT_TRUE(session.waitForOutput(typed, milliseconds(15000)));
    // The frame that draws the last character may still be on its way.
    ASSERT_TRUE(session.waitUntilQuiet(milliseconds(15000)));
    const std::size_t before = session.output().size();
    const auto sent = steady_clock::now();
    session.write("\x1b");
    while (session.output().size() == before && steady_clock::now() - sent < milliseconds(5000)) {
      std::this_thread::sleep_for(milliseconds(1));
    }
    ASSERT_GT(session.output().size(), before) << "the Esc changed nothing on the screen";
    best = std::min(best, std::chrono::duration_cast<milliseconds>(steady_clock::now() - sent));
    // Erased: the next text is typed at the start of the box again.
    const std::string erasure = session.output().substr(before);
    EXPECT_EQ(erasure.find(typed), std::string::npos);
  }
  EXPECT_GE(best.count(), 30) << "a lone Esc must wait for the rest of a sequence";
  EXPECT_LT(best.count(), 250) << "a lone Esc took " << best.count() << " ms";
}

TEST(Terminal, UpdateRunProgressLinesInTheirColours) {
  PELTARO_SKIP_WITHOUT_TMUX();
  TempDir dir;
  writeFile(dir / "USERS.DAT", testing::userFileBytes({"X", "GUEST"}));
  writeFile(dir / "PELTARO.CFG", "USERS.DAT\r\nGUEST\r\n 60 \r\n 100 \r\nPW\r\n");
  TmuxTerminal terminal(inDirectory(dir, ""));
  ASSERT_TRUE(terminal.waitForExit());
  EXPECT_EQ(terminal.exitCode(), 0);
  EXPECT_EQ(terminal.sttyAfter(), terminal.sttyBefore());
  const harness::Screen screen = terminal.capture();
  expectColours(screen, {{2, 1, "-", 14, 0},
                         {2, 20, "B", 13, 0},
                         {4, 1, "R", 12, 0},
                         {5, 1, "O", 11, 0},
                         {6, 1, "S", 9, 0},
                         {7, 1, "U", 6, 0},
                         {9, 1, "A", 15, 0}});
  EXPECT_EQ(screen.text(9), harness::kAllDone);
  EXPECT_EQ(screen.cursor, (harness::CursorState{10, 1, true}));
}

// Standard output on another terminal than the controlling one is no
// screen: the update run's lines go there, as to a file, and the
// controlling terminal shows none of them.
TEST(RedirectedProgram, OutputToAnotherTerminalGetsTheLines) {
  TempDir dir;
  writeFile(dir / "USERS.DAT", testing::userFileBytes({"X", "GUEST"}));
  writeFile(dir / "PELTARO.CFG", "USERS.DAT\r\nGUEST\r\n 60 \r\n 100 \r\nPW\r\n");
  int master = -1;
  int other = -1;
  ASSERT_EQ(::openpty(&master, &other, nullptr, nullptr, nullptr), 0);
  termios raw{};
  ::tcgetattr(other, &raw);
  ::cfmakeraw(&raw);  // the bytes as the program sends them, no line end turned into two
  ::tcsetattr(other, TCSANOW, &raw);
  harness::PtyOptions options;
  options.argv = {
      "sh", "-c",
      harness::shellQuote(PELTARO_BINARY) + " > " + harness::shellQuote(::ttyname(other))};
  options.workingDirectory = dir.path();
  harness::PtySession session(options);
  EXPECT_EQ(session.waitForExit(std::chrono::milliseconds(15000)), harness::ExitStatus{});
  std::string received;
  char buffer[4096];
  for (pollfd ready{master, POLLIN, 0}; ::poll(&ready, 1, 0) > 0;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(other);
  ::close(master);
  EXPECT_TRUE(received.ends_with("\r\nAll done!!!!\r\n")) << received;
  EXPECT_EQ(session.output().find("All done"), std::string::npos) << session.output();
}

TEST(RedirectedProgram, AWholeDialogueFromAScript) {
  TempDir dir;
  writeFile(dir / "USERS.DAT", "");
  const std::string script = "cd " + harness::shellQuote(dir.path().string()) + " && printf '" +
                             "users.dat\\nguest\\n60\\n100\\npw\\ny' | " +
                             harness::shellQuote(PELTARO_BINARY) + " CONFIG > out";
  // setsid: no controlling terminal, so nothing is drawn on the one running the tests.
  const auto result = harness::runCommand({"setsid", "--wait", "sh", "-c", script});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(readFile(dir / "PELTARO.CFG"), "USERS.DAT\r\nGUEST\r\n 60 \r\n 100 \r\nPW\r\n");
  EXPECT_EQ(
      readFile(dir / "out"),
      "users.dat\r\nguest\r\n60\r\n100\r\npw\r\n\r\n\r\nGuest Users Name :" + std::string(31, ' ') +
          "GUEST\r\nSet Guest's Time Left to :" + std::string(22, ' ') +
          " 60 \r\nSet Guest's CREDIT's to :" + std::string(23, ' ') +
          " 100 \r\nSet the Guest's PASSWORD to :" + std::string(20, ' ') +
          "PW\r\n\r\n\r\nIs this OK (Y/n) ? : \r\n\r\nWriting config "
          "file\r\n\r\nAll done!!!!   Thanks for using PELTARO, by "
          "Tambrelwicker\r\n\r\n\r\n");
}

TEST(RedirectedProgram, UpdateRunWithNoTerminalAndNoInput) {
  TempDir dir;
  const std::string script = "cd " + harness::shellQuote(dir.path().string()) + " && " +
                             harness::shellQuote(PELTARO_BINARY) + " < /dev/null > out 2>&1";
  const auto result = harness::runCommand({"setsid", "--wait", "sh", "-c", script});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(readFile(dir / "out"),
            "\r\n- PELTARO v1.00 -  By Tambrelwicker\r\n\r\nReading the config file....\r\n"
            "\r\nConfig file (PELTARO.CFG) must be in current directory!\r\n"
            "PELTARO.CFG could not be opened: No such file or directory\r\n\r\n\r\n");
}

}  // namespace
}  // namespace peltaro
