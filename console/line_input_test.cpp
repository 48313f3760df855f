#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "console/text_console.h"
#include "platform/failure.h"
#include "testing/memory_device.h"

namespace peltaro {
namespace {

constexpr Key kEnter = Key::character(13);
constexpr Key kEsc = Key::character(27);

struct Fixture {
  Fixture() : console(device) {
    console.clearScreen();
    console.setColour(11, 3);
  }
  MemoryDevice device;
  TextConsole console;
};

// Records the cursor each time the console shows the screen while editing.
class CursorRecorder : public MemoryDevice {
 public:
  void present(const Screen& screen) override {
    if (screen.cursorShape() != CursorShape::Hidden) {
      shown.emplace_back(screen.shownRow(), screen.shownColumn());
      cellUnderCursor.push_back(screen.at(screen.shownRow(), screen.shownColumn()));
    }
  }
  std::vector<std::pair<int, int>> shown;
  std::vector<Cell> cellUnderCursor;
};

TEST(LineInput, WrapsAtColumn80AndBlanksTheCellTheCursorMovesTo) {
  CursorRecorder device;
  TextConsole console(device);
  console.clearScreen();
  console.setColour(11, 3);
  console.locate(9, 1);
  console.print("Z");  // the cell the wrapped cursor lands on
  console.locate(8, 47);
  for (int i = 0; i < 34; ++i) device.pressKey(Key::character('a'));
  device.pressKey(Key::extended(scan::kHome));
  device.pressKey(Key::extended(scan::kEnd));
  device.typeText("b");
  device.pressKey(kEnter);
  EXPECT_EQ(console.readLine(), std::string(34, 'a') + "b");
  // Once the a's reach column 80 the cursor shows at row 9, column 1, blanked.
  const auto wrapped = std::find(device.shown.begin(), device.shown.end(), std::pair{9, 1});
  ASSERT_NE(wrapped, device.shown.end());
  EXPECT_EQ(device.cellUnderCursor[wrapped - device.shown.begin()], (Cell{' ', 0x3B}));
  EXPECT_EQ(console.screen().at(8, 80), (Cell{'a', 0x3B}));
  EXPECT_EQ(console.screen().at(9, 1), (Cell{'b', 0x3B}));
  EXPECT_EQ(console.screen().cursorRow(), 10);
  EXPECT_EQ(console.screen().cursorColumn(), 1);
}

TEST(LineInput, EscErasesTheCellsTheLineUsed) {
  Fixture f;
  f.console.locate(5, 10);
  f.device.typeText("hello");
  f.device.pressKey(kEsc);
  f.device.pressKey(kEnter);
  EXPECT_EQ(f.console.readLine(), "");
  for (int column = 10; column < 15; ++column) {
    EXPECT_EQ(f.console.screen().at(5, column), (Cell{' ', 0x3B}));
  }
}

TEST(LineInput, EnterOnRow24ScrollsAndStayOnLineKeepsTheCursor) {
  Fixture f;
  f.console.locate(24, 1);
  f.device.typeText("x");
  f.device.pressKey(kEnter);
  f.console.readLine();
  EXPECT_EQ(f.console.screen().at(23, 1).character, 'x');
  EXPECT_EQ(f.console.screen().cursorRow(), 24);

  f.console.locate(3, 5);
  f.device.typeText("ab");
  f.device.pressKey(Key::extended(scan::kLeft));
  f.device.pressKey(kEnter);
  f.console.readLine({}, LineEnd::StayOnLine);
  EXPECT_EQ(f.console.screen().cursorRow(), 3);
  EXPECT_EQ(f.console.screen().cursorColumn(), 6);  // where the cursor stood
}

// Row 25 never scrolls: a line typed there runs on as printed text does,
// with a new line that scrolls rows 1-24 and goes on at row 24, column 1.
TEST(LineInput, ALineStartedOnRow25GoesOnAtRow24) {
  struct Case {
    std::string typed;
    std::string onRow25;  // from column 47
    std::string movedUp;  // row 23 after Enter's scroll: where the line ended
    int aboveRow;         // where the text on row 24 before the input ended up
  } cases[] = {
      {"xy", "xy", "above", 23},
      {std::string(34, 'a'), std::string(34, 'a'), "", 22},
      {std::string(34, 'a') + "bc", std::string(34, 'a'), "bc", 22},
      {std::string(34, 'a') + std::string(81, 'b'), std::string(34, 'a'), "b", 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.size());
    CursorRecorder device;
    TextConsole console(device);
    console.clearScreen();
    console.locate(24, 1);
    console.print("above");
    console.setColour(11, 3);
    console.locate(25, 47);
    device.typeText(c.typed);
    device.pressKey(kEnter);
    EXPECT_EQ(console.readLine(), c.typed);
    const Screen& screen = console.screen();
    for (std::size_t k = 0; k < c.onRow25.size(); ++k) {
      ASSERT_EQ(screen.at(25, 47 + static_cast<int>(k)),
                (Cell{static_cast<std::uint8_t>(c.onRow25[k]), 0x3B}))
          << k;
    }
    EXPECT_EQ(screen.at(c.aboveRow, 1).character, 'a');
    EXPECT_EQ(screen.at(c.aboveRow, 5).character, 'e');
    EXPECT_EQ(screen.at(23, 1).character, c.movedUp.empty() ? ' ' : c.movedUp[0]);
    EXPECT_EQ(screen.at(24, 1), (Cell{' ', 0x3B}));  // blanked by Enter's scroll
    EXPECT_EQ(screen.cursorRow(), 24);
    EXPECT_EQ(screen.cursorColumn(), 1);
    for (const auto& [row, column] : device.shown) {
      EXPECT_TRUE(row >= 1 && row <= kScreenRows && column >= 1 && column <= kScreenColumns);
    }
  }
}

TEST(LineInput, BreakLeavesThePrintPositionAfterTheText) {
  struct Case {
    int column;
    int length;
    int endRow;
    int endColumn;
  } cases[] = {{47, 3, 8, 50}, {47, 34, 8, 81}, {1, 0, 8, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    Fixture f;
    f.console.locate(8, c.column);
    f.device.typeText(std::string(c.length, 'q'));
    f.device.pressKey(Key::extended(scan::kHome));
    f.device.pressKey(Key::character(3));
    EXPECT_THROW(f.console.readLine(), ConsoleStop);
    EXPECT_EQ(f.console.screen().cursorRow(), c.endRow);
    EXPECT_EQ(f.console.screen().cursorColumn(), c.endColumn);
  }
}

TEST(LineInput, RefusedKeysRingTheBellAndWaitingKeysGoInGroups) {
  Fixture f;
  // Keys already waiting are taken 16 at a time: the sixteenth group would
  // make the line 256 long, so all of it is refused.
  f.device.typeText(std::string(255, 'x') + "y");
  f.device.pressKey(Key::extended(scan::kUp));
  f.device.pressKey(kEnter);
  EXPECT_EQ(f.console.readLine(), std::string(240, 'x'));
  EXPECT_EQ(f.device.bells(), 2);
}

TEST(LineInput, RedirectedInputEndsWithAFailure) {
  MemoryDevice device(/*outputIsConsole=*/false, /*inputIsConsole=*/false);
  TextConsole console(device);
  device.feedInput("one\r\ntwo\rthree\n\nfour");
  EXPECT_EQ(console.readLine(), "one");
  EXPECT_EQ(console.readLine(), "two");
  EXPECT_EQ(console.readLine(), "three");
  EXPECT_EQ(console.readLine(), "");
  try {
    console.readLine();
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::InputPastEnd);
  }
  EXPECT_EQ(device.output(), "one\r\ntwo\r\nthree\r\n\r\n");
}

// A byte of redirected input is the key of that character: a control code
// without an editing meaning, the byte 0 among them, is refused with the
// bell like a refused typed key; the glyph bytes are typed.
TEST(LineInput, RedirectedControlBytesAreRefusedOrTyped) {
  MemoryDevice device(/*outputIsConsole=*/false, /*inputIsConsole=*/false);
  TextConsole console(device);
  device.feedInput(
      std::string("a\0b\x01\x07"
                  "c\r\n",
                  9));
  EXPECT_EQ(console.readLine(),
            "ab\x01"
            "c");
  EXPECT_EQ(device.bells(), 2);
}

// "Hit any key" follows a pause in which the operator may still be typing:
// what was typed ahead and during the pause is dropped, the key after it taken.
TEST(WaitForAnyKey, DropsTheKeysTypedBeforeAndDuringThePause) {
  Fixture f;
  f.device.typeText("ab");
  f.device.typeDuringPause("cd");
  f.device.pauseTyping();
  f.device.typeText("e");
  f.device.typeText("f");
  f.console.waitForAnyKey();
  EXPECT_EQ(f.device.keysLeft(), 1u);
  EXPECT_EQ(f.console.pollKey(), "f");
}

TEST(KeyPoll, ReturnsOneKeyAndDropsKeysWithoutACode) {
  Fixture f;
  EXPECT_EQ(f.console.pollKey(), "");
  f.device.pressKey(Key::extended(scan::kUp));
  f.device.pressKey(Key::character(3));
  f.device.pressKey(Key::breakKey());
  f.device.pressKey(Key::other());
  EXPECT_EQ(f.console.pollKey(), std::string("\0\x48", 2));
  EXPECT_EQ(f.console.pollKey(), "\x03");
  EXPECT_EQ(f.console.pollKey(), "");
}

TEST(KeyPoll, RedirectedInputEndingStopsTheProgram) {
  MemoryDevice device(true, false);
  TextConsole console(device);
  device.feedInput("y");
  EXPECT_EQ(console.pollKey(), "y");
  EXPECT_THROW(console.pollKey(), ConsoleStop);
}

// The answer polled from redirected input is the byte after the line end of
// the line before it, whatever that byte is: after CR LF, the LF.
TEST(KeyPoll, RedirectedInputAnswersWithTheByteAfterTheLineEnd) {
  struct Case {
    std::string_view input;
    std::string_view answer;
  } cases[] = {
      {"pw\r\nn", "\n"},
      {"pw\nn", "n"},
      {"pw\rn", "n"},
      {"pw\r\r\n", "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    MemoryDevice device(true, false);
    TextConsole console(device);
    device.feedInput(c.input);
    EXPECT_EQ(console.readLine(), "pw");
    EXPECT_EQ(console.pollKey(), c.answer);
  }
}

// Records, each time redirected input is read, whether the screen last shown
// lags behind the console's.
class InputWatcher : public MemoryDevice {
 public:
  explicit InputWatcher(const TextConsole*& console)
      : MemoryDevice(/*outputIsConsole=*/true, /*inputIsConsole=*/false), console_(console) {}
  void present(const Screen& screen) override { shown_ = screen.cells(); }
  std::optional<std::uint8_t> readInputByte() override {
    if (console_->screen().cells() != shown_) ++readsBehindTheScreen;
    return MemoryDevice::readInputByte();
  }
  int readsBehindTheScreen = 0;

 private:
  const TextConsole*& console_;
  std::array<Cell, kScreenCells> shown_{};
};

// Input piped from a slow program may keep the console waiting at any byte:
// what is drawn by then is on the display first.
TEST(LineInput, WhatIsDrawnIsShownBeforeRedirectedInputIsRead) {
  const TextConsole* watched = nullptr;
  InputWatcher device(watched);
  TextConsole console(device);
  watched = &console;
  device.feedInput("users.dat\ny");
  console.clearScreen();
  console.print("Enter path");
  console.locate(8, 47);
  EXPECT_EQ(console.readLine(), "users.dat");
  console.print("Is this OK");
  EXPECT_EQ(console.pollKey(), "y");
  EXPECT_EQ(device.readsBehindTheScreen, 0);
}

}  // namespace
}  // namespace peltaro
