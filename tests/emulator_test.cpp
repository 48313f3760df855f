// The built program in real terminal emulators besides tmux: GNU screen, fed
// bytes with `stuff` and read with `hardcopy`, and xterm under a virtual X
// server, fed real key events so that xterm's own key sequences reach the
// program.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/harness/run_command.h"
#include "tests/harness/screen_terminal.h"
#include "tests/harness/screen_texts.h"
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

// Keys the operator gives: text typed as it stands, then keys pressed by
// their X names ("Home", "ctrl+Left"), each terminal sending its own
// sequences for them.
struct Keys {
  std::string_view text = {};
  std::vector<std::string> names = {};
};

Keys typed(std::string_view text) { return {.text = text}; }
Keys pressed(std::vector<std::string> names) { return {.names = std::move(names)}; }

// The sequences GNU screen sends for the keys (its "screen" terminal type);
// `stuff` passes them on as bytes.
std::string_view screenSequence(std::string_view name) {
  static const std::map<std::string_view, std::string_view> kSequences = {
      {"Home", "\x1b[1~"},   {"End", "\x1b[4~"}, {"Insert", "\x1b[2~"},
      {"Delete", "\x1b[3~"}, {"Left", "\x1b[D"}, {"Right", "\x1b[C"},
  };
  return kSequences.at(name);
}

void give(ScreenTerminal& terminal, const std::vector<Keys>& keys) {
  for (const Keys& part : keys) {
    if (!part.text.empty()) terminal.type(part.text);
    for (const std::string& name : part.names) terminal.type(screenSequence(name));
  }
}

void give(XtermTerminal& terminal, const std::vector<Keys>& keys) {
  for (const Keys& part : keys) {
    if (!part.text.empty()) terminal.type(part.text);
    if (!part.names.empty()) terminal.press(part.names);
  }
}

// Ctrl-C in the first field, typed after "abc" the terminal's own way: the
// break shows, a key returns to the system, the program ends cleanly, and no
// settings file is written.
template <typename Terminal>
void expectCtrlCToEndCleanly(const std::vector<Keys>& abcThenCtrlC) {
  TempDir dir;
  Terminal terminal(peltaroIn(dir, "config"));
  ASSERT_TRUE(terminal.waitFor("Enter path", kTimeout));
  give(terminal, abcThenCtrlC);
  ASSERT_TRUE(terminal.waitFor("abc*Break*", kTimeout));
  ASSERT_TRUE(terminal.waitFor(harness::kHitAnyKey, kTimeout));
  // Keys typed during the short pause are thrown away, so press until one counts.
  for (int press = 0; press < 100 && !terminal.command().exited(); ++press) {
    terminal.type("x");
    (void)terminal.command().waitForExit(200ms);
  }
  ASSERT_NO_FATAL_FAILURE(expectACleanEnd(terminal));
  EXPECT_FALSE(std::filesystem::exists(dir / "PELTARO.CFG"));
}

// One stretch of the dialogue: the keys, and what the field then shows.
struct DialogueStep {
  const char* edit;
  std::vector<Keys> keys;
  std::string_view shows;  // empty: nothing to wait for
};

// Whether the terminal's last screen can still be read once the program has ended.
enum class LastScreen { Kept, Gone };

// The dialogue from the form to the saved settings, each field edited with
// the terminal's keys as `steps` say, to the entries of kExpectedSettings.
template <typename Terminal>
void expectAWholeDialogue(const std::vector<DialogueStep>& steps, LastScreen lastScreen) {
  TempDir dir;
  addAnEmptyUserFile(dir);
  Terminal terminal(peltaroIn(dir, "CONFIG"));
  // The form is drawn from the top down and may reach the terminal in
  // pieces: once its lower rows show, all it is checked for is there.
  ASSERT_TRUE(terminal.waitFor("Set the guest users password to?", kTimeout));
  ASSERT_NO_FATAL_FAILURE(expectTheForm(terminal.rows()));
  for (const DialogueStep& step : steps) {
    SCOPED_TRACE(step.edit);
    give(terminal, step.keys);
    if (!step.shows.empty()) {
      ASSERT_TRUE(terminal.waitFor(step.shows, kTimeout));
    }
  }
  ASSERT_TRUE(terminal.waitFor(harness::kQuestion, kTimeout));
  EXPECT_TRUE(terminal.waitFor("GUEST USER", kTimeout));

  terminal.type("y");
  ASSERT_NO_FATAL_FAILURE(expectACleanEnd(terminal));
  if (lastScreen == LastScreen::Kept) {
    EXPECT_TRUE(terminal.waitFor(harness::kSavedLine, kTimeout));
  }
  EXPECT_EQ(readFile(dir / "PELTARO.CFG"), kExpectedSettings);
}

TEST(GnuScreen, AWholeDialogueTypedWithEditingKeys) {
  PELTARO_SKIP_WITHOUT_SCREEN();
  expectAWholeDialogue<ScreenTerminal>(
      {
          {"\"hxst\", Home, Right and an overwriting \"o\": \"host\"",
           {typed("hxst"), pressed({"Home", "Right"}), typed("o")},
           "host"},
          {"\"guest usr\", one back, Ins and \"e\": \"guest user\"",
           {typed("\r"), typed("guest usr"), pressed({"Left", "Insert"}), typed("e")},
           "guest user"},
          {"\"xsecre\", Home, Del, End and \"t\": \"secret\"",
           {typed("\r60\r100\r"), typed("xsecre"), pressed({"Home", "Delete", "End"}),
            typed("t\r")},
           ""},
      },
      LastScreen::Kept);
}

TEST(GnuScreen, CtrlCEndsWithTheTerminalRestored) {
  PELTARO_SKIP_WITHOUT_SCREEN();
  expectCtrlCToEndCleanly<ScreenTerminal>({typed("abc\x03")});
}

// Real key presses: xterm sends its own sequences for the editing keys
// (CSI H/F for Home/End, CSI 1;5D for Ctrl-Left, SS3 P for F1, ...). Its
// window closes with the program.
TEST(Xterm, AWholeDialogueTypedWithEditingKeys) {
  PELTARO_SKIP_WITHOUT_XTERM();
  expectAWholeDialogue<XtermTerminal>(
      {
          {"\"hst\", two back, Ins and \"o\": \"host\"",
           {typed("hst"), pressed({"Left", "Left", "Insert"}), typed("o")},
           "host"},
          {"\"xguest usr\", Home and Del, End, one back, Ins and \"e\": \"guest user\"",
           {pressed({"Return"}), typed("xguest usr"),
            pressed({"Home", "Delete", "End", "Left", "Insert"}), typed("e")},
           "guest user"},
          {"function keys do nothing in a field; \"sec ret\", two words back, one forward, "
           "Backspace: \"secret\"",
           {pressed({"Return"}), typed("6"), pressed({"F1"}), typed("0"), pressed({"F5", "Return"}),
            typed("100"), pressed({"Return"}), typed("sec ret"),
            pressed({"ctrl+Left", "ctrl+Left", "ctrl+Right", "BackSpace"})},
           "secret"},
          {"the last field entered", {pressed({"Return"})}, ""},
      },
      LastScreen::Gone);
}

TEST(Xterm, CtrlCEndsWithTheTerminalRestored) {
  PELTARO_SKIP_WITHOUT_XTERM();
  expectCtrlCToEndCleanly<XtermTerminal>({typed("abc"), pressed({"ctrl+c"})});
}

}  // namespace
}  // namespace peltaro
