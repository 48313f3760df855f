/*
 * Checks the drawing of a few hand-set cells against exact SVG elements, then the committed
 * picture of the form against a freshly drawn one. A change to the form or to the drawing code
 * therefore calls for a new doc/form.svg.
 */
#include "tools/screen_svg/screen_svg.h"

#include <gtest/gtest.h>

#include "tests/harness/temp_dir.h"

namespace peltaro {
namespace {

TEST(ScreenSvg, CellsBecomeBackgroundRunsAndGlyphRuns) {
  Screen screen;
  // Row 2: "A&" yellow on blue in columns 3-4, then a light red "░" on blue.
  screen.set(2, 3, Cell{'A', 0x1E});
  screen.set(2, 4, Cell{'&', 0x1E});
  screen.set(2, 5, Cell{0xB0, 0x1C});
  const std::string svg = screenToSvg(screen);
  EXPECT_TRUE(
      svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"720\" "
                      "height=\"450\""));
  // The three cells share a background though their foregrounds differ, so one rectangle covers
  // them.
  EXPECT_NE(svg.find("<rect x=\"18\" y=\"18\" width=\"27\" height=\"18\" fill=\"#0000AA\"/>"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<text x=\"18\" y=\"32\" lengthAdjust=\"spacingAndGlyphs\" textLength=\"18\" "
                     "fill=\"#FFFF55\">A&amp;</text>"),
            std::string::npos)
      << svg;
  // The new foreground in column 5 starts a second text at (5 - 1) * 9 = 36.
  EXPECT_NE(svg.find("<text x=\"36\" y=\"32\" lengthAdjust=\"spacingAndGlyphs\" textLength=\"9\" "
                     "fill=\"#FF5555\">░</text>"),
            std::string::npos)
      << svg;
  // Nothing else: one rectangle for the whole black screen, one for the run.
  EXPECT_EQ(svg.find("<rect", svg.find("#0000AA")), std::string::npos);
}

TEST(ScreenSvg, TheCommittedPictureOfTheFormIsCurrent) {
  const std::string committed = harness::readFile(PELTARO_SOURCE_DIR "/doc/form.svg");
  // Comparing inside EXPECT_TRUE keeps both whole pictures out of the failure message.
  EXPECT_TRUE(committed == screenToSvg(formScreen()))
      << "doc/form.svg is out of date: cmake --build build --target form_svg";
  EXPECT_NE(committed.find(">Enter path to your USERS.DAT file       :</text>"), std::string::npos);
}

}  // namespace
}  // namespace peltaro
