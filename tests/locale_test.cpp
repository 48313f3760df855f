// The built program in locales that are not UTF-8: the C locale, and a
// Latin-1 locale made for the test. The form is drawn with what such a
// terminal has, and typed bytes are read in its character set.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/harness/pty_session.h"
#include "tests/harness/recorded_command.h"
#include "tests/harness/run_command.h"
#include "tests/harness/screen_texts.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/tmux_terminal.h"

namespace peltaro {
namespace {

using namespace std::chrono_literals;
using harness::TempDir;

constexpr auto kTimeout = 15s;

bool hasByteFrom0x80(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// Under LC_ALL=C every cell stays in its column: the shades from the
// line-drawing set, the full blocks of the name's box as plain characters,
// and not one byte of UTF-8.
TEST(Locale, TheCLocaleGetsTheFormInTheLineDrawingSet) {
  PELTARO_SKIP_WITHOUT_TMUX();
  TempDir dir;
  harness::TmuxOptions options;
  options.command = harness::shellQuote(PELTARO_BINARY) + " CONFIG";
  options.workingDirectory = dir.path();
  options.environment = {{"LC_ALL", "C"}};
  harness::TmuxTerminal terminal(options);
  ASSERT_TRUE(terminal.waitFor("Set the guest users password to?"));
  const harness::Screen screen = terminal.capture();
  struct Cell {
    int row, column;
    const char* glyph;
    int foreground;
  };
  const Cell cells[] = {
      {6, 1, "▒", 9},   {6, 80, "▒", 9},  {8, 4, "▒", 9},   {8, 5, "E", 11},
      {8, 71, "▒", 9},  {8, 80, "▒", 9},  {9, 7, "▒", 1},   {9, 72, "▒", 1},
      {11, 47, "#", 3}, {11, 70, "#", 3}, {11, 80, "▒", 9}, {23, 80, "▒", 9},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(::testing::Message() << "row " << c.row << " column " << c.column);
    EXPECT_EQ(screen.cell(c.row, c.column).glyph, c.glyph) << screen.dump();
    EXPECT_EQ(screen.cell(c.row, c.column).foreground, c.foreground);
  }
  EXPECT_EQ(screen.text(3, 20, 58), "- PELTARO v1.00 Configuration Program -");
  EXPECT_EQ(screen.text(20, 5, 36), "Set the guest users password to?");
}

TEST(Locale, TheCLocaleSendsNoByteFrom0x80) {
  TempDir dir;
  harness::PtyOptions options;
  options.argv = {PELTARO_BINARY, "CONFIG"};
  options.workingDirectory = dir.path();
  options.environment = {{"LC_ALL", "C"}};
  harness::PtySession session(options);
  ASSERT_TRUE(session.waitForOutput("Set the guest users password to?", kTimeout));
  // Typing and editing redraw parts of rows, the cells between included.
  session.write("ab\x1b[Dc\x1b[D\x1b[D\x1b[2~x");
  ASSERT_TRUE(session.waitForOutput("x", kTimeout));
  session.write("\x03");
  ASSERT_TRUE(session.waitForOutput(harness::kHitAnyKey, kTimeout));
  EXPECT_NE(session.output().find("\x1b(0"), std::string::npos);
  EXPECT_FALSE(hasByteFrom0x80(session.output()));
}

// A Latin-1 locale of the test's own (localedef, LOCPATH): typed é is the
// byte E9h, code page 437's 82h, and is shown as E9h again.
TEST(Locale, ALatin1LocaleReadsAndShowsTypedBytesInLatin1) {
  if (!harness::isOnPath("localedef") ||
      !std::filesystem::exists("/usr/share/i18n/locales/en_US")) {
    PELTARO_SKIP_FOR("no locale sources to make a Latin-1 locale with (apt-get install locales)");
  }
  TempDir dir;
  const std::filesystem::path locales = dir / "locales";
  std::filesystem::create_directory(locales);
  const harness::CommandResult made = harness::runCommand(
      {"localedef", "-i", "en_US", "-f", "ISO-8859-1", (locales / "en_US.ISO-8859-1").string()});
  ASSERT_EQ(made.exitCode, 0) << made.output << made.errors;
  harness::writeFile(dir / "users.dat", "");
  // glibc's newlocale does not free the search path it builds from LOCPATH,
  // which only this test sets: the leak checker of a sanitizer build is told
  // so, and told to keep quiet about having been told, since any file it
  // writes counts as a report.
  harness::writeFile(dir / "leaks.supp", "leak:__argz_add_sep\n");

  harness::PtyOptions options;
  options.argv = {PELTARO_BINARY, "CONFIG"};
  options.workingDirectory = dir.path();
  options.environment = {
      {"LOCPATH", locales.string()},
      {"LC_ALL", "en_US.ISO-8859-1"},
      {"LSAN_OPTIONS", "suppressions=" + (dir / "leaks.supp").string() + ":print_suppressions=0"}};
  harness::PtySession session(options);
  ASSERT_TRUE(session.waitForOutput("Set the guest users password to?", kTimeout));
  session.write("users.dat\r");
  ASSERT_TRUE(session.waitForOutput("USERS.DAT", kTimeout));
  session.write("\xE9t\xE9\r");
  ASSERT_TRUE(session.waitForOutput("\xE9t\xE9", kTimeout));
  session.write("60\r100\rpw\r");
  ASSERT_TRUE(session.waitForOutput(harness::kQuestion, kTimeout));
  session.write("y");
  EXPECT_EQ(session.waitForExit(kTimeout), (harness::ExitStatus{harness::Ending::Exited, 0}));
  EXPECT_EQ(harness::readFile(dir / "PELTARO.CFG"),
            "USERS.DAT\r\n\x82T\x82\r\n 60 \r\n 100 \r\nPW\r\n");
  EXPECT_EQ(session.output().find("\xC3\xA9"), std::string::npos);
}

}  // namespace
}  // namespace peltaro
