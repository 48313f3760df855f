// The built program in the X terminal emulators besides xterm, each key a
// real X key event, so that every emulator's own sequences reach it. One
// dialogue per emulator, typed so that every key leaves its own mark on the
// saved settings: a key read wrong, or not at all, changes them, and two
// wrong keys cannot cancel out.
#include <gtest/gtest.h>
#include <termios.h>

#include <filesystem>
#include <sstream>

#include "tests/harness/marked_processes.h"
#include "tests/harness/run_command.h"
#include "tests/harness/screen_texts.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/x_emulator.h"

namespace peltaro {
namespace {

using harness::Emulator;
using harness::readFile;
using harness::TempDir;
using harness::XEmulator;
using namespace std::chrono_literals;

// Generous: these terminals run beside the rest of the suite.
constexpr auto kTimeout = 30s;

// An earlier program left the cursor keys and the keypad in application
// mode; the program must set the modes it reads keys in.
constexpr std::string_view kEarlierProgramsModes = "printf '\\033[?1h\\033='; ";

// The path: "users.at", two back, Ins and "d": "users.dat". Each Left read
// as anything else (PuTTY's SS3 Left is its Ctrl+Left) puts the d elsewhere.
void typePath(XEmulator& terminal) {
  terminal.type("users.at");
  terminal.press({"Left", "Left", "Insert"});
  terminal.type("d");
  terminal.press({"Return"});
}

// The real name, through the editing keys:
//   one two three      Home Del          ne two three
//   End BackSpace      ne two thre       Ctrl-Left twice: before "two"
//   Ins x              ne xtwo thre      Ctrl-Right: before "thre"; y overwrites
//   Ctrl-End           ne xtwo y         Home Right z: nz xtwo y
//   End Tab w          nz xtwo y, blanks to column 16, w
// PuTTY's Ctrl-End sends nothing at all; Ctrl-E, which does the same, stands
// in for it there.
void typeRealName(XEmulator& terminal, Emulator emulator) {
  const std::string ctrlEnd = emulator == Emulator::Pterm ? "ctrl+e" : "ctrl+End";
  terminal.type("one two three");
  terminal.press({"Home", "Delete", "End", "BackSpace", "ctrl+Left", "ctrl+Left", "Insert"});
  terminal.type("x");
  terminal.press({"ctrl+Right"});
  terminal.type("y");
  terminal.press({ctrlEnd, "Home", "Right"});
  terminal.type("z");
  terminal.press({"End", "Tab"});
  terminal.type("w");
  terminal.press({"Return"});
}

// Time left, credits and the password on the keypad, each key a character
// of its own. alacritty sends LF for keypad Enter, which does nothing in a
// field, so Return follows it there.
void typeOnTheKeypad(XEmulator& terminal, Emulator emulator) {
  std::vector<std::string> enter = {"KP_Enter"};
  if (emulator == Emulator::Alacritty) enter.push_back("Return");
  const auto field = [&](std::vector<std::string> keys) {
    keys.insert(keys.end(), enter.begin(), enter.end());
    terminal.press(keys);
  };
  field({"KP_6", "KP_0"});
  field({"KP_1", "KP_0", "KP_0", "KP_Decimal", "KP_5"});
  field({"KP_Multiply", "KP_Add", "KP_Subtract", "KP_Divide", "KP_9", "KP_8", "KP_7", "KP_4",
         "KP_3", "KP_2", "KP_1"});
}

constexpr std::string_view kExpectedSettings =
    "USERS.DAT\r\nNZ XTWO Y       W\r\n 60 \r\n 100.5 \r\n*+-/9874321\r\n";

std::size_t count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The modes of `stty -g` without IUTF8. VTE sets that flag on the terminal
// from its own side once the window is up, at times after the command has
// started: the flag's change is the emulator's, not the program's.
std::string withoutUtf8Input(const std::string& modes) {
  const std::size_t end = modes.find(':');
  const unsigned long inputFlags =
      std::stoul(modes.substr(0, end), nullptr, 16) & ~static_cast<unsigned long>(IUTF8);
  std::ostringstream out;
  out << std::hex << inputFlags << modes.substr(end);
  return out.str();
}

// The entries of the temporary directories whose names hold `display`,
// made or changed since `since`: an older one is another run's, from before
// this display number was free again.
std::vector<std::string> filesNaming(const std::string& display,
                                     std::filesystem::file_time_type since) {
  std::vector<std::string> found;
  std::vector<std::filesystem::path> directories = {"/tmp"};
  if (!std::filesystem::equivalent(directories[0], std::filesystem::temp_directory_path())) {
    directories.push_back(std::filesystem::temp_directory_path());
  }
  for (const std::filesystem::path& directory : directories) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
      if (entry.path().filename().string().find(display + "-") != std::string::npos &&
          entry.last_write_time(error) >= since) {
        found.push_back(entry.path().string());
      }
    }
  }
  return found;
}

// `term`: the terminal type the program runs under, when not the emulator's own.
void expectTheDialogueTypedRight(Emulator emulator, std::string_view term = {}) {
  PELTARO_SKIP_WITHOUT_EMULATOR(emulator);
  TempDir dir;
  harness::writeFile(dir / "users.dat", "");
  const std::string termSetting = term.empty() ? "" : "TERM=" + std::string(term) + " ";
  const harness::RecordedCommandOptions options{
      .command = std::string(kEarlierProgramsModes) + termSetting +
                 harness::shellQuote(PELTARO_BINARY) + " CONFIG",
      .workingDirectory = dir.path()};
  std::optional<XEmulator> started;
  const auto startedAt = std::filesystem::file_time_type::clock::now();
  try {
    started.emplace(emulator, options);
  } catch (const std::runtime_error& error) {
    // kitty and alacritty need OpenGL, which a machine may not offer even
    // through Mesa's software renderer, and which on a busy one may not draw
    // the window soon enough to give it the keyboard. Installed but unable
    // to start is no missing terminal: it skips with its reason also where
    // terminals are required (a missing one still fails, above).
    if (emulator != Emulator::Kitty && emulator != Emulator::Alacritty) throw;
    GTEST_SKIP() << emulatorName(emulator) << " cannot start here: " << error.what();
  }
  XEmulator& terminal = *started;
  const std::string run = terminal.run();
  const std::string display = terminal.displayName();
  ASSERT_TRUE(terminal.waitForOutput(harness::kFormShown, kTimeout));
  typePath(terminal);
  typeRealName(terminal, emulator);
  typeOnTheKeypad(terminal, emulator);
  ASSERT_TRUE(terminal.waitForOutput(harness::kQuestion, kTimeout));
  terminal.type("y");
  ASSERT_TRUE(terminal.waitForExit(kTimeout));
  EXPECT_EQ(terminal.command().exitCode(), 0);
  if (emulator == Emulator::Xfce4Terminal) {
    EXPECT_EQ(withoutUtf8Input(terminal.command().sttyAfter()),
              withoutUtf8Input(terminal.command().sttyBefore()));
  } else {
    EXPECT_EQ(terminal.command().sttyAfter(), terminal.command().sttyBefore());
  }
  ASSERT_TRUE(std::filesystem::exists(dir / "PELTARO.CFG")) << terminal.output();
  EXPECT_EQ(readFile(dir / "PELTARO.CFG"), kExpectedSettings);

  // Every synchronized update ends once, and the key modes are left normal.
  // The password's label is on PC brown: the exact colour where the emulator
  // offers 24-bit colour (kitty, alacritty, VTE and konsole say so), else the
  // 256-colour palette's brown, never the ANSI yellow.
  const std::string output = terminal.output();
  const bool trueColour = emulator == Emulator::Kitty || emulator == Emulator::Alacritty ||
                          emulator == Emulator::Xfce4Terminal || emulator == Emulator::Konsole;
  EXPECT_NE(output.find(trueColour ? ";48;2;170;85;0m" : ";48;5;130m"), std::string::npos);
  EXPECT_EQ(output.find(";43m"), std::string::npos);
  // The title's yellow, in 24-bit colour as the PC shows it.
  if (trueColour) {
    EXPECT_NE(output.find("38;2;255;255;85;"), std::string::npos);
  }
  EXPECT_EQ(count(output, "\x1b[?2026h"), count(output, "\x1b[?2026l"));
  EXPECT_NE(output.rfind("\x1b[?25h\x1b[?1l\x1b>"), std::string::npos);

  // Once the emulator is gone, nothing of its run is left: no process (a
  // bus, a server it started, a daemon that detached) and no file in the
  // temporary directory that names its display (a socket).
  started.reset();
  EXPECT_EQ(harness::markedProcesses(run), std::vector<pid_t>{});
  EXPECT_EQ(filesNaming(display, startedAt), std::vector<std::string>{});
}

TEST(XEmulators, RxvtUnicode) { expectTheDialogueTypedRight(Emulator::RxvtUnicode); }
TEST(XEmulators, Pterm) { expectTheDialogueTypedRight(Emulator::Pterm); }
TEST(XEmulators, St) { expectTheDialogueTypedRight(Emulator::St); }
// A common override on remote hosts: st's own keys must still read as st's.
TEST(XEmulators, StUnderXtermType) { expectTheDialogueTypedRight(Emulator::St, "xterm-256color"); }
TEST(XEmulators, Mlterm) { expectTheDialogueTypedRight(Emulator::Mlterm); }
TEST(XEmulators, Kitty) { expectTheDialogueTypedRight(Emulator::Kitty); }
TEST(XEmulators, Alacritty) { expectTheDialogueTypedRight(Emulator::Alacritty); }
TEST(XEmulators, Xfce4Terminal) { expectTheDialogueTypedRight(Emulator::Xfce4Terminal); }
TEST(XEmulators, Konsole) { expectTheDialogueTypedRight(Emulator::Konsole); }

}  // namespace
}  // namespace peltaro
