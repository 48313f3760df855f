/*
 * Drives a TextConsole through its public calls and compares the cursor, cells, attribute and
 * output bytes that result. The layout tables build a fresh Fixture for each case, so no case
 * inherits a cursor or colour, while the colour and locate tests keep one console because what
 * survives between calls is the point. With console output the results are read from the screen.
 * With redirected output they are read from the bytes the MemoryDevice collected, since the screen
 * stays blank there.
 */
#include "console/text_console.h"

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "testing/memory_device.h"
#include "testing/row_text.h"

namespace peltaro {
namespace {

// The column may be 81, which means that column 80 has been filled and the move to the next row
// has not happened yet.
struct Position {
  int row;
  int column;
};

// A console on an in-memory screen whose cursor starts at `start`.
struct Fixture {
  // Clearing homes the cursor to row 1, column 1, which the tests that never call locate rely on.
  explicit Fixture(bool outputIsConsole = true) : device(outputIsConsole), console(device) {
    console.clearScreen();
  }
  Position cursor() const {
    return {console.screen().cursorRow(), console.screen().cursorColumn()};
  }
  // Declared before the console, which keeps a reference to it: members are built in this order
  // and destroyed in reverse, so the device outlives its user.
  MemoryDevice device;
  TextConsole console;
};

// The low four bits hold the foreground, the next three the background and the top bit the blink.
// So 20 on 9 gives 0x94: 20 is 16 (blink) plus 4, and 9 keeps only its low three bits, 1.
TEST(TextConsoleColours, AttributeFollowsForegroundAndBackground) {
  struct Case {
    std::optional<int> foreground, background;
    std::uint8_t attribute;
  } cases[] = {
      {14, 0, 0x0E},
      {12, 4, 0x4C},
      {15, 7, 0x7F},
      {20, 9, 0x94},
      {14, std::nullopt, 0x1E},  // the background of the row before stays
  };
  // One console serves all rows, because the last row omits the background and needs the 9 set
  // before it. Reordering the rows changes its expected value.
  Fixture f;
  for (const auto& c : cases) {
    f.console.setColour(c.foreground, c.background);
    EXPECT_EQ(f.console.attribute(), c.attribute);
  }
  f.console.setColour(12, 4);
  f.console.setColour(14);
  EXPECT_EQ(f.console.attribute(), 0x4E);
}

// Omitting both colours is refused just like a value out of range. The pair -1 and 0 has one valid
// half, so it would show a background stored before the foreground was checked.
TEST(TextConsoleColours, OutOfRangeFailsAndChangesNothing) {
  struct Case {
    std::optional<int> foreground, background;
  } cases[] = {{32, std::nullopt}, {std::nullopt, 16}, {-1, 0}, {std::nullopt, std::nullopt}};
  Fixture f;
  f.console.setColour(12, 4);
  for (const auto& c : cases) {
    try {
      f.console.setColour(c.foreground, c.background);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), FailureKind::IllegalFunctionCall);
    }
    EXPECT_EQ(f.console.attribute(), 0x4C);
  }
}

// Each refused pair has one valid half, which must not be applied either: after 26, 1 the column
// is still 80, not 1.
TEST(TextConsoleLocate, AcceptsTheScreenAndRefusesBeyond) {
  Fixture f;
  f.console.locate(25, 80);
  EXPECT_EQ(f.cursor().row, 25);
  for (auto [row, column] : {std::pair{26, 1}, {0, 1}, {1, 0}, {1, 81}}) {
    EXPECT_THROW(f.console.locate(row, column), Failure);
    EXPECT_EQ(f.cursor().row, 25);
    EXPECT_EQ(f.cursor().column, 80);
  }
}

TEST(TextConsoleClear, FillsEveryRowInTheCurrentAttribute) {
  Fixture f;
  f.console.print("x");
  f.console.setColour(12, 0);
  f.console.clearScreen();
  for (const Cell& cell : f.console.screen().cells()) EXPECT_EQ(cell, (Cell{' ', 0x0C}));
  EXPECT_EQ(f.cursor().row, 1);
  EXPECT_EQ(f.cursor().column, 1);
}

// From column 60 there is room for 21 characters (60 to 80). Thirty do not fit, so the text moves
// whole to row 6 and ends at column 31. Text longer than a row wraps from column 1 instead: 200 is
// 80 + 80 + 40, ending on row 3 at column 41.
TEST(TextConsolePrint, FitRuleColumn81AndWrapping) {
  struct Case {
    const char* name;
    Position start;
    int length;
    bool endLine;
    Position end;
  } cases[] = {
      {"80 characters then a line end leave no empty row", {1, 1}, 80, true, {2, 1}},
      {"80 characters stop at column 81", {1, 1}, 80, false, {1, 81}},
      {"30 characters at column 60 move to the next row", {5, 60}, 30, false, {6, 31}},
      {"21 characters at column 60 stay on the row", {5, 60}, 21, false, {5, 81}},
      {"200 characters from column 1 fill two rows and 40 cells", {1, 1}, 200, false, {3, 41}},
      {"the empty text never moves the cursor", {5, 60}, 0, false, {5, 60}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.console.locate(c.start.row, c.start.column);
    f.console.print(std::string(c.length, 'x'));
    if (c.endLine) f.console.newLine();
    EXPECT_EQ(f.cursor().row, c.end.row);
    EXPECT_EQ(f.cursor().column, c.end.column);
  }
}

// Row 25 lies outside the scrolling area, so "bottom" stays while "second" moves up to row 1. From
// either start row the cursor ends on row 24, whose fresh blanks take the current colour, 7 on 1,
// or 0x17.
TEST(TextConsolePrint, NewLineOnRows24And25ScrollsTheTextAreaOnly) {
  for (int row : {24, 25}) {
    SCOPED_TRACE(row);
    Fixture f;
    f.console.locate(1, 1);
    f.console.print("first");
    f.console.locate(2, 1);
    f.console.print("second");
    f.console.locate(25, 1);
    f.console.print("bottom");
    f.console.setColour(7, 1);
    f.console.locate(row, 1);
    f.console.newLine();
    const Screen& s = f.console.screen();
    EXPECT_EQ(rowText(s, 1).substr(0, 6), "second");
    EXPECT_EQ(rowText(s, 25).substr(0, 6), "bottom");
    EXPECT_EQ(s.at(24, 1), (Cell{' ', 0x17}));
    EXPECT_EQ(f.cursor().row, 24);
    EXPECT_EQ(f.cursor().column, 1);
  }
}

// In "a\rb\nc" from row 3, CR and LF each go down a row and back to column 1, so b lands on row 4
// and c on row 5, leaving column 2.
TEST(TextConsolePrint, ControlCodes) {
  struct Case {
    const char* name;
    Position start;
    std::string text;
    Position end;
    int bells;
  } cases[] = {
      {"tab at column 1 writes 8 blanks", {3, 1}, "\t", {3, 9}, 0},
      {"tab at column 80 writes one blank", {3, 80}, "\t", {3, 81}, 0},
      {"tab at column 9 goes on to 17", {3, 9}, "\t", {3, 17}, 0},
      {"bell writes nothing", {3, 5}, "\a", {3, 5}, 1},
      {"CR and LF are new lines", {3, 5}, "a\rb\nc", {5, 2}, 0},
      {"11 goes home", {3, 5}, "\x0b", {1, 1}, 0},
      {"28 moves right and wraps", {3, 80}, "\x1c", {4, 1}, 0},
      {"28 stays at row 24 column 80", {24, 80}, "\x1c", {24, 80}, 0},
      {"29 moves left and back a row", {3, 1}, "\x1d", {2, 80}, 0},
      {"29 stays on row 1", {1, 1}, "\x1d", {1, 1}, 0},
      {"29 stays on row 25", {25, 1}, "\x1d", {25, 1}, 0},
      {"30 moves up from rows 2-24", {3, 4}, "\x1e", {2, 4}, 0},
      {"30 does nothing on row 25", {25, 4}, "\x1e", {25, 4}, 0},
      {"31 moves down from rows 1-23", {23, 4}, "\x1f", {24, 4}, 0},
      {"31 does nothing on row 24", {24, 4}, "\x1f", {24, 4}, 0},
      {"other low bytes are glyphs", {3, 1}, "\x01\x1b\x08", {3, 4}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.console.locate(c.start.row, c.start.column);
    f.console.print(c.text);
    EXPECT_EQ(f.cursor().row, c.end.row);
    EXPECT_EQ(f.cursor().column, c.end.column);
    EXPECT_EQ(f.device.bells(), c.bells);
  }
}

// Byte 0x1B is kept as a character in its cell and starts no escape sequence. Form feed acts like
// clearScreen, with blanks in the colour current at that moment.
TEST(TextConsolePrint, FormFeedClearsAndGlyphBytesAreStored) {
  Fixture f;
  f.console.locate(3, 1);
  f.console.print("\x01\x1b");
  EXPECT_EQ(f.console.screen().at(3, 2).character, 0x1B);
  f.console.setColour(2, 0);
  f.console.print("\x0c");
  EXPECT_EQ(f.console.screen().at(3, 1), (Cell{' ', 0x02}));
  EXPECT_EQ(f.cursor().row, 1);
}

// Arguments above 80 wrap by the row width, so 130 means column 50, and 0 counts as column 1. A
// target left of the cursor is reached on the next row, while the cursor's own column needs no
// move.
TEST(TextConsoleTab, TabToColumns) {
  struct Case {
    int from;
    int argument;
    Position end;
    int blanksOnStartRow;
  } cases[] = {
      {50, 50, {1, 50}, 0}, {55, 50, {2, 50}, 0},   {19, 50, {1, 50}, 31}, {5, 0, {2, 1}, 0},
      {5, 1, {2, 1}, 0},    {10, 130, {1, 50}, 40}, {81, 50, {2, 50}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    Fixture f;
    // Printing sets the start column because locate refuses 81, and 80 characters are the way to
    // get there.
    f.console.print(std::string(c.from - 1, 'x'));
    f.console.tabTo(c.argument);
    EXPECT_EQ(f.cursor().row, c.end.row);
    EXPECT_EQ(f.cursor().column, c.end.column);
  }
}

// No Fixture here: its clearScreen would home the cursor and lose the device's start position.
TEST(TextConsoleStart, CursorOnRow25StartsOnRow24AfterOneScroll) {
  MemoryDevice device;
  device.setStartPosition(25, 10);
  TextConsole console(device);
  console.writeCell(Screen::index(24, 1), 'A', 0x07);
  EXPECT_EQ(console.screen().cursorRow(), 24);
  EXPECT_EQ(console.screen().cursorColumn(), 10);
}

// The 100 characters go out unbroken and leave no room in the row, so "b" starts after a CR LF.
// Later "c" and the 18 characters of the prompt end at column 20, hence 30 blanks up to 50. After
// 79 characters one column is left, too little for "zz".
TEST(TextConsoleRedirected, OutputGetsCrLfAndNoWrapping) {
  Fixture f(/*outputIsConsole=*/false);
  f.console.print(std::string(100, 'a'));
  f.console.print("b\nc");
  f.console.print("Guest Users Name :");
  f.console.tabTo(50);
  f.console.printLine("X");
  f.console.print(std::string(79, 'y'));
  f.console.print("zz");
  EXPECT_EQ(f.device.output(), std::string(100, 'a') +
                                   "\r\nb\r\ncGuest Users Name :" + std::string(30, ' ') + "X\r\n" +
                                   std::string(79, 'y') + "\r\nzz");
  // The screen itself is left alone.
  EXPECT_EQ(f.console.screen().at(1, 1).character, ' ');
}

// The screen and redirected output keep the same columns, so that the fit
// rule and tabTo act alike on both.
TEST(TextConsoleOutputs, ScreenAndRedirectedOutputCountColumnsAlike) {
  struct Case {
    const char* name;
    std::string text;
    int columnAfter;
  } cases[] = {
      {"a tab from column 3 goes to 9", "ab\t", 9},
      {"a tab at column 9 goes to 17", "12345678\t", 17},
      {"a bell takes no column", "ab\a", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture screen;
    screen.console.print(c.text);
    EXPECT_EQ(screen.cursor().column, c.columnAfter);
    Fixture redirected(/*outputIsConsole=*/false);
    redirected.console.print(c.text);
    // The redirected column cannot be read directly, so the number of blanks up to column 30
    // reveals it: after "ab" and a tab it is 9, giving 21 blanks. The tab and bell bytes
    // themselves pass through unchanged.
    redirected.console.tabTo(30);
    EXPECT_EQ(redirected.device.output(), c.text + std::string(30 - c.columnAfter, ' '));
  }
}

// Tests both sides of the limit at column 60, where 21 characters fit exactly and 22 do not.
TEST(TextConsoleOutputs, TextOneLongerThanTheRoomLeftStartsANewLine) {
  struct Case {
    int length;
    bool newLine;
  } cases[] = {{21, false}, {22, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string text(c.length, 'x');
    Fixture screen;
    screen.console.locate(5, 60);
    screen.console.print(text);
    // Moved whole: row 5 keeps none of it.
    EXPECT_EQ(rowText(screen.console.screen(), 5), c.newLine ? "" : std::string(59, ' ') + text);
    EXPECT_EQ(screen.cursor().row, c.newLine ? 6 : 5);
    EXPECT_EQ(screen.cursor().column, c.newLine ? 23 : 81);
    Fixture redirected(/*outputIsConsole=*/false);
    // Redirected output has no locate equivalent here, so 59 characters bring it to column 60, the
    // same start as on the screen.
    redirected.console.print(std::string(59, 'a'));
    redirected.console.print(text);
    EXPECT_EQ(redirected.device.output(), std::string(59, 'a') + (c.newLine ? "\r\n" : "") + text);
  }
}

}  // namespace
}  // namespace peltaro
