// The form's colours as the built program sends them on a pseudo-terminal,
// in the worlds operators start it in: TERM as the emulator sets it, with
// and without COLORTERM.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "tests/harness/polling.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/run_command.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/xterm_terminal.h"

namespace peltaro {
namespace {

using namespace std::chrono_literals;

// Whether the output sets a foreground of the terminal's own 16 colours
// (30-37 or 90-97) in a rendition that starts afresh, as the renderer's do.
bool sendsAnsiForeground(const std::string& output) {
  for (std::size_t at = output.find("\x1b[0;"); at != std::string::npos;
       at = output.find("\x1b[0;", at + 1)) {
    std::size_t colour = at + 4;
    if (output.compare(colour, 2, "5;") == 0) colour += 2;
    if (colour + 2 < output.size() && (output[colour] == '3' || output[colour] == '9') &&
        output[colour + 1] >= '0' && output[colour + 1] <= '7' && output[colour + 2] == ';') {
      return true;
    }
  }
  return false;
}

constexpr auto kTimeout = 15s;

// The parameters of each rendition (ESC[...m) in `output`, in order.
std::vector<std::vector<std::string>> renditionParameters(const std::string& output) {
  std::vector<std::vector<std::string>> renditions;
  for (std::size_t at = output.find("\x1b["); at != std::string::npos;
       at = output.find("\x1b[", at + 1)) {
    const std::size_t end = output.find_first_not_of("0123456789;", at + 2);
    if (end == std::string::npos || output[end] != 'm') continue;
    std::vector<std::string> parameters;
    for (std::size_t from = at + 2; from <= end;) {
      const std::size_t to = std::min(output.find(';', from), end);
      parameters.push_back(output.substr(from, to - from));
      from = to + 1;
    }
    renditions.push_back(parameters);
  }
  return renditions;
}

// Every rendition the output puts in force, each written out whole as
// "0;[5;]foreground;backgroundm": the renderer sends only what changes from
// one to the next, so the whole is followed through its changes.
std::set<std::string> renditionsInForce(const std::string& output) {
  std::set<std::string> seen;
  std::string blink;
  std::string foreground;
  std::string background;
  for (const std::vector<std::string>& parameters : renditionParameters(output)) {
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      const std::string& p = parameters[i];
      // 38;5;n and 48;5;n take two more, 38;2;r;g;b and 48;2;r;g;b four.
      std::string colour = p;
      if ((p == "38" || p == "48") && i + 1 < parameters.size()) {
        const std::size_t more = parameters[i + 1] == "5" ? 2 : 4;
        for (std::size_t k = 1; k <= more && i + 1 < parameters.size(); ++k) {
          colour += ";" + parameters[++i];
        }
      }
      if (p == "0" || p.empty()) {
        blink.clear();
        foreground = "39";
        background = "49";
      } else if (p == "5") {
        blink = "5;";
      } else if (p[0] == '3' || p[0] == '9') {
        foreground = colour;
      } else if (p[0] == '4') {
        background = colour;
      }
    }
    seen.insert("0;" + blink + foreground + ";" + background + "m");
  }
  return seen;
}

// The rendition of each field row's label and box, and of the light shade
// around them: where the terminal has 256 colours, the palette's fixed
// entries nearest to the PC colours; the terminal's own 16 only where
// nothing better is known; the PC's own values in 24-bit colour.
TEST(Colours, TheFormInTheColoursEachTerminalTypeOffers) {
  struct Case {
    const char* term;
    const char* colourTerm;
    std::vector<std::string> renditions;
    bool ansiColours;  // whether 30-37, 90-97 and 40-47 may be sent
  };
  const std::vector<std::string> palette = {
      "0;38;5;87;48;5;37m",    // light cyan on cyan: the path's label
      "0;38;5;87;48;5;124m",   // light cyan on red: the path's box
      "0;38;5;203;48;5;19m",   // light red on blue: the real name's label
      "0;38;5;83;48;5;34m",    // light green on green: the time left's label
      "0;38;5;83;48;5;248m",   // light green on white: its box
      "0;38;5;227;48;5;130m",  // yellow on brown: the password's label
      "0;38;5;63;48;5;16m",    // light blue on black: the shade
  };
  const Case cases[] = {
      {"xterm", "", palette, false},
      {"xterm-256color", "", palette, false},
      {"vt220-256color", "", palette, false},
      {"linux", "", {"0;96;46m", "0;96;41m", "0;91;44m", "0;92;42m", "0;92;47m", "0;93;43m"}, true},
      {"xterm-256color",
       "truecolor",
       {"0;38;2;85;255;255;48;2;0;170;170m", "0;38;2;255;85;85;48;2;0;0;170m",
        "0;38;2;255;255;85;48;2;170;85;0m"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " COLORTERM=" + c.colourTerm);
    harness::TempDir dir;
    harness::PtyOptions options;
    options.argv = {PELTARO_BINARY, "CONFIG"};
    options.workingDirectory = dir.path();
    options.term = c.term;
    options.environment = {{"COLORTERM", c.colourTerm}};
    harness::PtySession session(options);
    ASSERT_TRUE(session.waitForOutput("Set the guest users password to?", kTimeout));
    const std::set<std::string> inForce = renditionsInForce(session.output());
    std::string all;
    for (const std::string& rendition : inForce) all += "\x1b[" + rendition;
    for (const std::string& rendition : c.renditions) {
      EXPECT_EQ(inForce.count(rendition), 1u) << rendition << " among " << all;
    }
    EXPECT_EQ(sendsAnsiForeground(all), c.ansiColours) << all;
  }
}

// What a user sees in xterm under its own type, TERM=xterm: the boxes'
// colours as the pixels of the window show them, the 256-colour palette's
// (PC red 175, 0, 0), not xterm's own 16 (its red is 205, 0, 0, close to
// its light red).
TEST(Colours, XtermShowsTheBoxesInThePaletteEntriesNearestThePcs) {
  PELTARO_SKIP_WITHOUT_XTERM();
  if (!harness::isOnPath("import")) {
    PELTARO_SKIP_FOR("import is not installed (apt-get install imagemagick)");
  }
  harness::TempDir dir;
  harness::XtermTerminal terminal({.command = harness::shellQuote(PELTARO_BINARY) + " CONFIG",
                                   .workingDirectory = dir.path(),
                                   .environment = {{"COLORTERM", ""}},
                                   .term = "xterm"});
  ASSERT_TRUE(terminal.waitFor("Set the guest users password to?", kTimeout));
  struct Case {
    int row;
    std::uint32_t colour;
  };
  const Case boxes[] = {
      {8, 0xAF0000},   // red
      {11, 0x00AFAF},  // cyan
      {14, 0xA8A8A8},  // white: the grey 168
      {17, 0x0000AF},  // blue
      {20, 0x00AF00},  // green
  };
  for (const Case& box : boxes) {
    SCOPED_TRACE(box.row);
    std::optional<std::uint32_t> seen;
    // The window may still be drawing what the program has sent.
    (void)harness::pollUntil(
        [&] {
          seen = terminal.colourSeenAt(box.row, 60);
          return seen == box.colour;
        },
        kTimeout, std::chrono::milliseconds(100));
    ASSERT_TRUE(seen.has_value()) << "no screenshot could be taken";
    EXPECT_EQ(*seen, box.colour) << std::hex << *seen;
  }
}

}  // namespace
}  // namespace peltaro
