// The built program in real terminal emulators besides tmux: GNU screen, fed
// bytes with `stuff` and read with `hardcopy`, and xterm under a virtual X
// server, fed real key events so that xterm's own key sequences reach the
// program.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/harness/run_command.h"
#include "tests/harness/screen_terminal.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/text_terminal.h"
#include "tests/harness/xterm_terminal.h"

namespace peltaro {
namespace {

using harness::readFile;
using harness::RecordedCommandOptions;
using harness::ScreenTerminal;
using harness::TempDir;
using harness::TextTerminal;
using harness::writeFile;
using harness::XtermTerminal;
using namespace std::chrono_literals;

// Generous: these terminals run beside the rest of the suite.
constexpr auto kTimeout = 30s;

RecordedCommandOptions peltaroIn(const TempDir& dir, std::string_view arguments) {
  return {.command = harness::shellQuote(PELTARO_BINARY) + " " + std::string(arguments),
          .workingDirectory = dir.path()};
}

constexpr std::string_view kTitle = "- PELTARO v1.00 Configuration Program -";
constexpr std::string_view kExpectedSettings =
    "HOST\\USERS.DAT\r\nGUEST USER\r\n 60 \r\n 100 \r\nSECRET\r\n";

// An empty user file at host\users.dat, for the dialogue to name.
void addAnEmptyUserFile(const TempDir& dir) {
  std::filesystem::create_directory(dir / "host");
  writeFile(dir / "host" / "users.dat", "");
}

// The configuration form as the program first draws it.
void expectTheForm(const std::vector<std::string>& rows) {
  ASSERT_GE(rows.size(), 25u);
  EXPECT_EQ(rows[2], std::string(19, ' ') + std::string(kTitle));
  EXPECT_NE(rows[7].find("Enter path to your USERS.DAT file       :"), std::string::npos);
  EXPECT_NE(rows[19].find("Set the guest users password to?"), std::string::npos);
}

// The program has ended with exit code 0 and left the terminal's modes as it found them.
void expectACleanEnd(const TextTerminal& terminal) {
  ASSERT_TRUE(terminal.waitForExit(kTimeout));
  EXPECT_EQ(terminal.command().exitCode(), 0);
  EXPECT_EQ(terminal.command().sttyAfter(), terminal.command().sttyBefore());
}

// Ctrl-C in the first field, typed after "abc" the terminal's own way: the
// break shows, a key returns to the system, the program ends cleanly, and no
// settings file is written.
template <typename Terminal, typename TypeAbcThenCtrlC>
void expectCtrlCToEndCleanly(TypeAbcThenCtrlC typeAbcThenCtrlC) {
  TempDir dir;
  Terminal terminal(peltaroIn(dir, "config"));
  ASSERT_TRUE(terminal.waitFor("Enter path", kTimeout));
  typeAbcThenCtrlC(terminal);
  ASSERT_TRUE(terminal.waitFor("abc*Break*", kTimeout));
  ASSERT_TRUE(terminal.waitFor("Hit any key to return to system", kTimeout));
  // Keys typed during the short pause are thrown away, so press until one counts.
  for (int press = 0; press < 100 && !terminal.command().exited(); ++press) {
    terminal.type("x");
    (void)terminal.command().waitForExit(200ms);
  }
  ASSERT_NO_FATAL_FAILURE(expectACleanEnd(terminal));
  EXPECT_FALSE(std::filesystem::exists(dir / "PELTARO.CFG"));
}

// The sequences GNU screen sends for the keys (its "screen" terminal type).
constexpr std::string_view kScreenHome = "\x1b[1~";
constexpr std::string_view kScreenEnd = "\x1b[4~";
constexpr std::string_view kScreenInsert = "\x1b[2~";
constexpr std::string_view kScreenDelete = "\x1b[3~";
constexpr std::string_view kScreenLeft = "\x1b[D";
constexpr std::string_view kScreenRight = "\x1b[C";

TEST(GnuScreen, AWholeDialogueTypedWithEditingKeys) {
  PELTARO_SKIP_WITHOUT_SCREEN();
  TempDir dir;
  addAnEmptyUserFile(dir);
  ScreenTerminal terminal(peltaroIn(dir, "CONFIG"));
  ASSERT_TRUE(terminal.waitFor("Enter path to your USERS.DAT file", kTimeout));
  ASSERT_NO_FATAL_FAILURE(expectTheForm(terminal.rows()));

  // "hxst", Home, Right and an overwriting "o": "host".
  terminal.type("hxst");
  terminal.type(kScreenHome);
  terminal.type(kScreenRight);
  terminal.type("o");
  ASSERT_TRUE(terminal.waitFor("host", kTimeout));
  terminal.type("\r");
  // "guest usr", one back, Ins and "e": "guest user".
  terminal.type("guest usr");
  terminal.type(kScreenLeft);
  terminal.type(kScreenInsert);
  terminal.type("e");
  ASSERT_TRUE(terminal.waitFor("guest user", kTimeout));
  terminal.type("\r60\r100\r");
  // "xsecre", Home, Del, End and "t": "secret".
  terminal.type("xsecre");
  terminal.type(kScreenHome);
  terminal.type(kScreenDelete);
  terminal.type(kScreenEnd);
  terminal.type("t\r");
  ASSERT_TRUE(terminal.waitFor("Is this OK (Y/n) ? :", kTimeout));
  EXPECT_TRUE(terminal.waitFor("GUEST USER", kTimeout));

  terminal.type("y");
  ASSERT_NO_FATAL_FAILURE(expectACleanEnd(terminal));
  EXPECT_TRUE(terminal.waitFor("All done!!!!   Thanks for using PELTARO", kTimeout));
  EXPECT_EQ(readFile(dir / "PELTARO.CFG"), kExpectedSettings);
}

TEST(GnuScreen, CtrlCEndsWithTheTerminalRestored) {
  PELTARO_SKIP_WITHOUT_SCREEN();
  expectCtrlCToEndCleanly<ScreenTerminal>(
      [](ScreenTerminal& terminal) { terminal.type("abc\x03"); });
}

// Real key presses: xterm sends its own sequences for the editing keys
// (CSI H/F for Home/End, CSI 1;5D for Ctrl-Left, SS3 P for F1, ...).
TEST(Xterm, AWholeDialogueTypedWithEditingKeys) {
  PELTARO_SKIP_WITHOUT_XTERM();
  TempDir dir;
  addAnEmptyUserFile(dir);
  XtermTerminal terminal(peltaroIn(dir, "CONFIG"));
  ASSERT_TRUE(terminal.waitFor("Enter path to your USERS.DAT file", kTimeout));
  ASSERT_NO_FATAL_FAILURE(expectTheForm(terminal.rows()));

  // "hst", two back, Ins and "o": "host".
  terminal.type("hst");
  terminal.press({"Left", "Left", "Insert"});
  terminal.type("o");
  ASSERT_TRUE(terminal.waitFor("host", kTimeout));
  terminal.press({"Return"});
  // "xguest usr", Home and Del, End, one back, Ins and "e": "guest user".
  terminal.type("xguest usr");
  terminal.press({"Home", "Delete", "End", "Left", "Insert"});
  terminal.type("e");
  ASSERT_TRUE(terminal.waitFor("guest user", kTimeout));
  terminal.press({"Return"});
  // Function keys do nothing in a field.
  terminal.type("6");
  terminal.press({"F1"});
  terminal.type("0");
  terminal.press({"F5", "Return"});
  terminal.type("100");
  terminal.press({"Return"});
  // "sec ret", two words back, one forward, Backspace: "secret".
  terminal.type("sec ret");
  terminal.press({"ctrl+Left", "ctrl+Left", "ctrl+Right", "BackSpace"});
  ASSERT_TRUE(terminal.waitFor("secret", kTimeout));
  terminal.press({"Return"});
  ASSERT_TRUE(terminal.waitFor("Is this OK (Y/n) ? :", kTimeout));
  EXPECT_TRUE(terminal.waitFor("GUEST USER", kTimeout));

  terminal.type("y");
  ASSERT_NO_FATAL_FAILURE(expectACleanEnd(terminal));
  EXPECT_EQ(readFile(dir / "PELTARO.CFG"), kExpectedSettings);
}

TEST(Xterm, CtrlCEndsWithTheTerminalRestored) {
  PELTARO_SKIP_WITHOUT_XTERM();
  expectCtrlCToEndCleanly<XtermTerminal>([](XtermTerminal& terminal) {
    terminal.type("abc");
    terminal.press({"ctrl+c"});
  });
}

}  // namespace
}  // namespace peltaro
