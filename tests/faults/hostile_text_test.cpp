// Text from the settings file that holds terminal control bytes, shown on a
// real terminal (tmux): every byte becomes a cell of the screen, so none of
// them reaches the terminal as a control sequence, and the failure screens
// keep their rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/harness/run_command.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/tmux_terminal.h"

namespace peltaro {
namespace {

using harness::TempDir;
using harness::TmuxTerminal;

constexpr std::chrono::milliseconds kWait{15000};

struct HostileCase {
  const char* name;
  std::string path;               // line 1 of the settings file
  std::string realName;           // line 2
  std::vector<std::string> rows;  // rows 1 to 5 of the screen afterwards
};

TEST(HostileText, ControlBytesFromTheSettingsFileAreDrawnAsGlyphs) {
  PELTARO_SKIP_WITHOUT_TMUX();
  const HostileCase cases[] = {
      // A quoted real name keeps its CR. ESC and 0x9B (the one-byte CSI) are
      // glyphs; the BEL only rings and the CR ends the row, as printed text does.
      {"real name on the not-found screen",
       "USERS.DAT",
       "\"A\x1b[31m\x9b"
       "2J\aB\rC\"",
       {"", "Uh, I can't find a user by the REALNAME of A←[31m¢2JB", "C!!", "", ""}},
      // A path that tries to set the window title, on the user-file screen.
      {"path on the user-file screen",
       "C:\\NO\x1b]0;TITLE\a\\USERS.DAT",
       "GUEST",
       {"", "Whoops, I don't see C:\\NO←]0;TITLE\\USERS.DAT where you specified......",
        "C:\\NO←]0;TITLE\\USERS.DAT could not be opened: No such file or directory", "", ""}},
  };
  for (const HostileCase& row : cases) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    harness::writeFile(dir / "USERS.DAT", "");
    harness::writeFile(dir / "PELTARO.CFG",
                       row.path + "\r\n" + row.realName + "\r\n 60 \r\n 100 \r\nPW\r\n");
    harness::TmuxOptions options;
    options.command = harness::shellQuote(PELTARO_BINARY);
    options.workingDirectory = dir.path();
    TmuxTerminal terminal(options);
    ASSERT_TRUE(terminal.waitForExit(kWait));
    EXPECT_EQ(terminal.exitCode(), 0);
    EXPECT_EQ(terminal.sttyAfter(), terminal.sttyBefore());

    const harness::Screen screen = terminal.capture();
    for (int r = 1; r <= 5; ++r) {
      EXPECT_EQ(screen.text(r), row.rows[static_cast<std::size_t>(r - 1)]) << "row " << r;
    }
    for (int r = 6; r <= harness::kScreenRows; ++r) {
      EXPECT_EQ(screen.text(r), "") << "row " << r << "\n" << screen.dump();
    }
    // The message keeps its colour to the end: no colour sequence took effect.
    const std::string& message = row.rows[1];
    const int length = static_cast<int>(
        std::count_if(message.begin(), message.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    for (int column = 1; column <= length; ++column) {
      EXPECT_EQ(screen.cell(2, column).foreground, 12) << "column " << column;
      EXPECT_EQ(screen.cell(2, column).background, 0) << "column " << column;
    }
    EXPECT_EQ(screen.cursor, (harness::CursorState{row.rows[2].empty() ? 5 : 6, 1, true}));
  }
}

}  // namespace
}  // namespace peltaro
