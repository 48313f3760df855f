// What a terminal smaller than the screen needs to know of each screen the
// program shows: no screen writes row 25, so 80x24 shows every one whole; the
// form is laid out as one, and every ending as printed lines.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "testing/program_fixture.h"

namespace peltaro {
namespace {

using testing::ProgramRun;
using testing::userFileBytes;
using testing::WorkingDirectory;

constexpr Key kCtrlC = Key::character(3);
const std::string kSettings = "USERS.DAT\r\nGUEST\r\n 60 \r\n 100 \r\nPW\r\n";

// Keys for the dialogue's fields; each entry ends with Enter.
void typeEntries(MemoryDevice& device, std::initializer_list<std::string_view> entries) {
  for (std::string_view entry : entries) {
    device.typeText(entry);
    device.pressKey(Key::character(13));
  }
}

// The break ending, and the key that answers "Hit any key".
void breakAndAnswer(MemoryDevice& device) {
  device.pressKey(kCtrlC);
  device.pauseTyping();
  device.typeText("x");
}

TEST(ScreenLayout, NoScreenWritesRow25AndEveryEndingIsPrintedLines) {
  const std::string longEntry(200, 'p');
  const struct {
    const char* name;
    const char* commandTail;
    std::string settings;  // PELTARO.CFG; empty: none
    std::function<void(MemoryDevice&)> type;
    ScreenLayout last;
  } cases[] = {
      {"a dialogue saved after numbers asked again until the rows scroll", "CONFIG", "",
       [](MemoryDevice& d) {
         typeEntries(d, {"users.dat", "guest", "60", "x", "x", "x", "x", "x", "x", "x", "x", "100",
                         "pw", "y"});
       },
       ScreenLayout::Lines},
      {"declined, then a break in the last box", "CONFIG", "",
       [](MemoryDevice& d) {
         typeEntries(d, {"users.dat", "guest", "60", "100", "pw"});
         d.typeText("n");
         typeEntries(d, {"users.dat", "guest", "60", "100"});
         d.typeText(std::string(150, 'w'));
         breakAndAnswer(d);
       },
       ScreenLayout::Lines},
      {"a path of 200 characters that names no file", "CONFIG", "",
       [&](MemoryDevice& d) { typeEntries(d, {longEntry}); }, ScreenLayout::Lines},
      {"at the question when the keys run out", "CONFIG", "",
       [](MemoryDevice& d) {
         typeEntries(d, {"users.dat", "guest", "60", "100", "pw"});
       },
       ScreenLayout::Form},
      {"an update run", "", kSettings, nullptr, ScreenLayout::Lines},
      {"an update run that finds no guest", "", "USERS.DAT\r\nNOBODY\r\n 1 \r\n 1 \r\nPW\r\n",
       nullptr, ScreenLayout::Lines},
      {"an update run without settings", "", "", nullptr, ScreenLayout::Lines},
      {"an update run refusing an empty name", "", "USERS.DAT\r\n\r\n 1 \r\n 1 \r\nPW\r\n", nullptr,
       ScreenLayout::Lines},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkingDirectory dir;
    harness::writeFile(dir / "USERS.DAT", userFileBytes({"X", "GUEST"}));
    if (!c.settings.empty()) harness::writeFile(dir / "PELTARO.CFG", c.settings);
    ProgramRun run;
    if (c.type) c.type(run.device);
    run.run(c.commandTail);
    EXPECT_GT(run.device.presents(), 0);
    EXPECT_EQ(run.device.presentsShowingTheLastRow(), 0);
    EXPECT_EQ(run.device.lastLayout(), c.last);
  }
}

}  // namespace
}  // namespace peltaro
