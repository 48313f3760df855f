// The form's colours as the built program sends them on a pseudo-terminal,
// in the worlds operators start it in: TERM as the emulator sets it, with
// and without COLORTERM.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/harness/pty_session.h"
#include "tests/harness/temp_dir.h"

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
    const std::string output = session.output();
    for (const std::string& rendition : c.renditions) {
      EXPECT_NE(output.find("\x1b[" + rendition), std::string::npos) << rendition;
    }
    EXPECT_EQ(sendsAnsiForeground(output), c.ansiColours) << output;
  }
}

}  // namespace
}  // namespace peltaro
