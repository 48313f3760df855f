#include "terminal/renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace peltaro {
namespace {

constexpr std::uint8_t kGrey = 0x07;  // white on black
// The high digit is the background and the low one the foreground: 1 is blue (SGR 44) and E is
// yellow (SGR 93).
constexpr std::uint8_t kYellowOnBlue = 0x1E;

const std::string kBegin = "\x1b[?2026h";
const std::string kEnd = "\x1b[?2026l";
const std::string kHide = "\x1b[?25l";
const std::string kShow = "\x1b[?25h";
const std::string kWrapOff = "\x1b[?7l";
const std::string kWrapOn = "\x1b[?7h";

// A frame of the given rows of characters, all in one attribute.
std::vector<Cell> frame(std::initializer_list<std::string_view> rows,
                        std::uint8_t attribute = kGrey) {
  // Rows are laid end to end, so a cell's index is row * columns + column, counted from 0. Row
  // lengths are not checked; they must match the renderer's grid.
  std::vector<Cell> cells;
  for (std::string_view row : rows) {
    // The cast keeps characters above 0x7F from turning negative where char is signed.
    for (char c : row) cells.push_back(Cell{static_cast<std::uint8_t>(c), attribute});
  }
  return cells;
}

// The position still matters for a hidden cursor: the expected strings end by moving to it.
CursorState hiddenAt(int row, int column) { return {row, column, CursorShape::Hidden}; }

// Wider than the grids drawn on it here, so their last column is not the terminal's and no
// autowrap bytes are expected.
constexpr ScreenSize kBig{25, 80};

TEST(RendererTest, AScreenSizeDefaultsToTheProgramsScreen) {
  const ScreenSize size;
  EXPECT_EQ(size.rows, kScreenRows);
  EXPECT_EQ(size.columns, kScreenColumns);
  EXPECT_EQ(size.rows * size.columns, kScreenCells);
}

TEST(RendererTest, FirstFrameDrawsEveryCellThenNothingWhenUnchanged) {
  Renderer renderer({2, 3}, {});
  const auto cells = frame({"abc", "def"});
  EXPECT_EQ(renderer.render(cells, hiddenAt(1, 1), kBig),
            kBegin + kHide + "\x1b[H\x1b[0;37;40mabc\x1b[2Hdef\x1b[H" + kEnd);
  EXPECT_EQ(renderer.render(cells, hiddenAt(1, 1), kBig), "");
}

TEST(RendererTest, ChangesSendOnlyTheChangedCells) {
  struct Case {
    const char* name;
    std::vector<Cell> next;
    std::string expected;
  };
  auto oneCell = frame({"abcd", "efgh", "ijkl"});
  oneCell[5] = Cell{'X', 0x70};
  auto gap = frame({"abcd", "efgh", "ijkl"});
  gap[4] = Cell{'X', kYellowOnBlue};
  gap[6] = Cell{'Y', kYellowOnBlue};
  auto adjacent = frame({"abcd", "efgh", "ijkl"});
  adjacent[9] = Cell{'X', kYellowOnBlue};
  adjacent[10] = Cell{'Y', 0x8C};
  auto lastCell = frame({"abcd", "efgh", "ijkl"});
  lastCell[11] = Cell{'Z', kGrey};
  auto lastColumn = frame({"abcd", "efgh", "ijkl"});
  lastColumn[3] = Cell{'Q', kGrey};
  auto twoRows = frame({"abcd", "efgh", "ijkl"});
  twoRows[7] = Cell{'P', kGrey};
  twoRows[8] = Cell{'R', kGrey};
  // The cursor is hidden already, so no update here hides it again. One run
  // needs no synchronized update; more than one does.
  const Case cases[] = {
      // Only what differs from the rendition in force is sent.
      {"one cell: one move, one rendition", oneCell, "\x1b[2;2H\x1b[30;47mX\x1b[H"},
      // The unchanged cell between is in another rendition, so it is moved over.
      {"same attribute across a gap: one rendition, two runs", gap,
       kBegin + "\x1b[B\x1b[93;44mX\x1b[CY\x1b[H" + kEnd},
      {"attribute change mid-row: no move, one run", adjacent,
       "\x1b[3;2H\x1b[93;44mX\x1b[5;91;40mY\x1b[H"},
      // The terminal is exactly the grid: its last cell is drawn between
      // autowrap off and on, and the cursor is moved back explicitly.
      {"last cell of the last row", lastCell, kWrapOff + "\x1b[3;4HZ" + kWrapOn + "\x1b[H"},
      // The row's first three cells are sent again: shorter than ESC[1;4H.
      {"last column of another row", lastColumn, kWrapOff + "abcQ" + kWrapOn + "\x1b[H"},
      // No pending wrap is trusted: the next row starts with a move.
      {"adjacent cells across a row end: two runs", twoRows,
       kBegin + kWrapOff + "\x1b[2;4HP\x1b[3HR" + kWrapOn + "\x1b[H" + kEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renderer renderer({3, 4}, {});
    renderer.render(frame({"abcd", "efgh", "ijkl"}), hiddenAt(1, 1), {3, 4});
    EXPECT_EQ(renderer.render(c.next, hiddenAt(1, 1), {3, 4}), c.expected);
  }
}

TEST(RendererTest, ClipsToASmallerTerminal) {
  Renderer renderer({3, 4}, {});
  // The cursor beyond the terminal is shown in its last cell.
  EXPECT_EQ(renderer.render(frame({"abcd", "efgh", "ijkl"}), hiddenAt(3, 4), {2, 3}),
            kBegin + kHide + kWrapOff + "\x1b[H\x1b[0;37;40mabc\x1b[2Hefg" + kWrapOn + "\x1b[2;3H" +
                kEnd);
  // A change outside the terminal sends nothing.
  EXPECT_EQ(renderer.render(frame({"abcX", "efgh", "ijkY"}), hiddenAt(3, 4), {2, 3}), "");
  // When the terminal grows, the whole frame is drawn again.
  const std::string grown =
      renderer.render(frame({"abcX", "efgh", "ijkY"}), hiddenAt(1, 1), {3, 4});
  EXPECT_NE(grown.find("abcX"), std::string::npos);
  EXPECT_NE(grown.find("ijkY"), std::string::npos);
}

TEST(RendererTest, TheSizeNoticeNamesBothSizes) {
  EXPECT_EQ(Renderer::sizeNotice({24, 80}, {10, 40}),
            "\x1b[0m\x1b[2J\x1b[1;1HForm needs 80x24; terminal is 40x10.\x1b[?25l");
  EXPECT_EQ(Renderer::sizeNotice({24, 80}, {25, 79}),
            "\x1b[0m\x1b[2J\x1b[1;1HForm needs 80x24; terminal is 79x25.\x1b[?25l");
}

TEST(RendererTest, EveryByteIsSentAsItsGlyph) {
  Renderer renderer({1, 5}, {});
  const std::vector<Cell> cells = {
      {0x1B, kGrey}, {0x9B, kGrey}, {0x07, kGrey}, {0x00, kGrey}, {0x0D, kGrey}};
  EXPECT_EQ(renderer.render(cells, hiddenAt(1, 1), kBig), "\x1b[H\x1b[0;37;40m←¢• ♪\x1b[H" + kHide);
}

// A terminal that is not UTF-8 gets the shades from the line-drawing set,
// G0 given back to ASCII at the end of the update, and a plain character
// where its set has no glyph; each cell stays one column wide.
TEST(RendererTest, AnAsciiTerminalGetsTheLineDrawingSetAndPlainCharacters) {
  RendererOptions options;
  options.characters = CharacterSet::Ascii;
  Renderer renderer({1, 5}, options);
  const std::vector<Cell> cells = {
      {0xB0, kGrey}, {0xB1, kGrey}, {'A', kGrey}, {0x82, kGrey}, {0xDB, kGrey}};
  EXPECT_EQ(renderer.render(cells, hiddenAt(1, 1), kBig),
            "\x1b[H\x1b[0;37;40m\x1b(0aa\x1b(BAe#\x1b[H" + kHide);
  EXPECT_TRUE(renderer.exitSequence().ends_with("\x1b(B"));
}

TEST(RendererTest, AttributesBecomeOneCombinedRendition) {
  struct Case {
    std::uint8_t attribute;
    ColourRange colours;
    std::string_view rendition;
  };
  using enum ColourRange;
  const Case cases[] = {
      {0x07, Ansi16, "0;37;40"},
      {0x0F, Ansi16, "0;97;40"},
      {0x8C, Ansi16, "0;5;91;40"},  // blinking light red
      {0x4E, Ansi16, "0;93;41"},    // yellow is bright brown
      {0x71, Ansi16, "0;34;47"},
      {0x06, Ansi16, "0;33;40"},
      {0x60, Ansi16, "0;30;43"},
      // 256 colours: every colour as its nearest fixed palette entry.
      {0x06, Palette256, "0;38;5;130;48;5;16"},
      {0x60, Palette256, "0;38;5;16;48;5;130"},
      {0x1E, Palette256, "0;38;5;227;48;5;19"},
      {0xBC, Palette256, "0;5;38;5;203;48;5;37"},
      // 24-bit colour: every colour exactly as the PC shows it.
      {0xE6, TrueColour, "0;5;38;2;170;85;0;48;2;170;85;0"},
      {0x07, TrueColour, "0;38;2;170;170;170;48;2;0;0;0"},
      {0x1E, TrueColour, "0;38;2;255;255;85;48;2;0;0;170"},
      {0x78, TrueColour, "0;38;2;85;85;85;48;2;170;170;170"},
      {0x3D, TrueColour, "0;38;2;255;85;255;48;2;0;170;170"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.attribute));
    RendererOptions options;
    options.colours = c.colours;
    Renderer renderer({1, 1}, options);
    const std::string out = renderer.render({{Cell{'X', c.attribute}}}, hiddenAt(1, 1), kBig);
    EXPECT_NE(out.find("\x1b[" + std::string(c.rendition) + "mX"), std::string::npos) << out;
  }
}

// From one rendition to the next only what differs is sent; a blink that
// stops takes the reset, and what follows it is sent whole.
TEST(RendererTest, ARenditionSendsOnlyWhatChanges) {
  struct Case {
    std::uint8_t from;
    std::uint8_t to;
    std::string_view sent;
  };
  const Case cases[] = {
      {0x07, 0x0F, "\x1b[97m"},       // the foreground alone
      {0x07, 0x17, "\x1b[44m"},       // the background alone
      {0x07, 0x1E, "\x1b[93;44m"},    // both
      {0x07, 0x87, "\x1b[5m"},        // blink starts
      {0x87, 0x8F, "\x1b[97m"},       // blinking on
      {0x8F, 0x0F, "\x1b[0;97;40m"},  // blink stops: reset, then both colours
      {0x9E, 0x1F, "\x1b[0;97;44m"},  // and with them the new foreground
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.to));
    Renderer renderer({1, 2}, {});
    renderer.render({{Cell{'a', c.from}, Cell{'b', c.from}}}, hiddenAt(1, 1), kBig);
    EXPECT_EQ(renderer.render({{Cell{'X', c.to}, Cell{'b', c.from}}}, hiddenAt(1, 1), kBig),
              std::string(c.sent) + "X\b");
  }
}

// A blank shows its background and blink, never its foreground: a blank
// whose foreground alone changed is not sent again, and one on the way to a
// change is sent in the rendition in force.
TEST(RendererTest, ABlankIsNotDrawnAgainForItsForegroundAlone) {
  Renderer renderer({1, 4}, {});
  renderer.render({{Cell{'a', 0x17}, Cell{' ', 0x17}, Cell{' ', 0x17}, Cell{'b', 0x17}}},
                  hiddenAt(1, 1), kBig);
  EXPECT_EQ(renderer.render({{Cell{'a', 0x17}, Cell{' ', 0x1E}, Cell{' ', 0x1C}, Cell{'X', 0x17}}},
                            hiddenAt(1, 1), kBig),
            "a  X\x1b[H");
  // Another background, or blink, does show.
  EXPECT_EQ(renderer.render({{Cell{'a', 0x17}, Cell{' ', 0x27}, Cell{' ', 0x9C}, Cell{'X', 0x17}}},
                            hiddenAt(1, 1), kBig),
            "a\x1b[42m \x1b[5;91;44m \x1b[H");
}

TEST(RendererTest, CursorShapesAndVisibility) {
  struct Case {
    CursorControl control;
    CursorShape first;
    CursorShape second;
    std::string showFirst;
    // Holds only what differs from the first state: a change of shape does not show the cursor
    // again, and hiding sends no shape.
    std::string showSecond;
  };
  const Case cases[] = {
      {CursorControl::ShapeSequence, CursorShape::Overwrite, CursorShape::Insert,
       "\x1b[4 q\x1b[?25h", "\x1b[2 q"},
      {CursorControl::LinuxConsole, CursorShape::Insert, CursorShape::Overwrite,
       "\x1b[?4c\x1b[?25h", "\x1b[?2c"},
      {CursorControl::ShapeSequence, CursorShape::Insert, CursorShape::Hidden, "\x1b[2 q\x1b[?25h",
       "\x1b[?25l"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.first));
    RendererOptions options;
    options.cursorControl = c.control;
    Renderer renderer({2, 2}, options);
    const auto cells = frame({"ab", "cd"});
    // Draws the cells with the cursor hidden, so that the calls below differ in the cursor alone.
    renderer.render(cells, hiddenAt(1, 1), kBig);
    EXPECT_EQ(renderer.render(cells, {2, 2, c.first}, kBig), "\x1b[2;2H" + c.showFirst);
    EXPECT_EQ(renderer.render(cells, {2, 2, c.second}, kBig), c.showSecond);
    EXPECT_EQ(renderer.render(cells, {2, 2, c.second}, kBig), "");
  }
}

// The keys of line editing, as their frames reach the renderer: each sends
// only the cells it changes and the cursor's way to where it stays, without
// hiding it. The field is "abcd" typed at columns 3-6 of a row, the cursor
// in overwrite shape.
TEST(RendererTest, EditingKeysSendOnlyTheChangedCellsAndTheCursorsWay) {
  struct Case {
    const char* name;
    std::string_view before;
    int beforeColumn;
    std::string_view after;
    int afterColumn;
    std::string expected;
  };
  const Case cases[] = {
      // Typed and deleted at the end of the text.
      {"typed character, cursor moves on past it", "  abc   ", 6, "  abcd  ", 7, "d"},
      {"Backspace at the end", "  abcd  ", 7, "  abc   ", 6, "\b \b"},
      // In the middle of the text, the cursor on the c.
      {"Backspace: the rest shifts left", "  abcd  ", 5, "  acd   ", 4, "\bcd \b\b\b"},
      {"Delete: the rest shifts left", "  abcd  ", 5, "  abd   ", 5, "d \b\b"},
      {"typed over a character", "  abcd  ", 5, "  abXd  ", 6, "X"},
      {"inserted character: the rest shifts right", "  abcd  ", 5, "  abXcd ", 6, "Xcd\b\b"},
      // Cursor moves alone.
      {"Left", "  abcd  ", 5, "  abcd  ", 4, "\b"},
      {"Home, five columns back", "  abcd  ", 8, "  abcd  ", 3, "\x1b[5D"},
      {"End from the first column: the move is shorter than six cells", "  abcd  ", 1, "  abcd  ",
       7, "\x1b[6C"},
      {"End: three cells sent again, shorter than ESC[3C", "  abcd  ", 4, "  abcd  ", 7, "bcd"},
      // A change away from the cursor, in the same rendition: the cells
      // between are shorter than a move over them.
      {"a cell away from the cursor", "  abcd  ", 3, "  abcX  ", 3, "abcX\b\b\b\b"},
      {"a cell in the first column", "  abcd  ", 3, "X abcd  ", 3, "\b\bX "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renderer renderer({1, 8}, {});
    renderer.render(frame({c.before}), {1, c.beforeColumn, CursorShape::Overwrite}, kBig);
    EXPECT_EQ(renderer.render(frame({c.after}), {1, c.afterColumn, CursorShape::Overwrite}, kBig),
              c.expected);
  }
}

TEST(RendererTest, AVisibleCursorIsHiddenOnlyForASynchronizedUpdate) {
  Renderer renderer({1, 8}, {});
  renderer.render(frame({"a      b"}), {1, 1, CursorShape::Overwrite}, kBig);
  EXPECT_EQ(renderer.render(frame({"X      Y"}), {1, 1, CursorShape::Overwrite}, kBig),
            kBegin + kHide + "X\x1b[6CY\x1b[H" + kShow + kEnd);
}

// Moving to the next field, three rows down: the cursor's way alone, absolute
// or relative, whichever is shorter.
TEST(RendererTest, TheNextFieldCostsOnlyTheCursorsWay) {
  Renderer renderer({17, 60}, {});
  const std::vector<Cell> cells(17 * 60, Cell{' ', kGrey});
  renderer.render(cells, {11, 50, CursorShape::Overwrite}, kBig);
  EXPECT_EQ(renderer.render(cells, {14, 47, CursorShape::Overwrite}, kBig), "\x1b[3B\b\b\b");
  EXPECT_EQ(renderer.render(cells, {17, 7, CursorShape::Overwrite}, kBig), "\x1b[17;7H");
  EXPECT_EQ(renderer.render(cells, {1, 1, CursorShape::Hidden}, kBig), "\x1b[H" + kHide);
}

TEST(RendererTest, FullRepaintErasesWhenThatIsShorter) {
  RendererOptions options;
  options.eraseFill = EraseFill::CurrentBackground;
  Renderer renderer({3, 4}, options);
  auto cells = frame({"    ", "    ", "    "}, 0x17);
  cells[5] = Cell{'A', 0x1E};
  EXPECT_EQ(renderer.render(cells, hiddenAt(1, 1), {3, 4}),
            kBegin + kHide + "\x1b[0;37;44m\x1b[2J\x1b[2;2H\x1b[93mA\x1b[H" + kEnd);
  // A full screen of text is drawn without erasing.
  Renderer full({2, 2}, options);
  EXPECT_EQ(full.render(frame({"ab", "cd"}), hiddenAt(1, 1), {2, 2}).find("\x1b[2J"),
            std::string::npos);
}

TEST(RendererTest, FullRepaintDoesNotEraseWhereThatIsLonger) {
  RendererOptions options;
  options.eraseFill = EraseFill::CurrentBackground;
  // One blank cell saves less than the erase costs.
  Renderer renderer({2, 2}, options);
  EXPECT_EQ(
      renderer.render(frame({"ab", "c "}), hiddenAt(1, 1), {2, 2}),
      kBegin + kHide + kWrapOff + "\x1b[H\x1b[0;37;40mab\x1b[2Hc " + kWrapOn + "\x1b[H" + kEnd);
}

TEST(RendererTest, InvalidateRepaintsTheWholeFrame) {
  Renderer renderer({2, 2}, {});
  const auto cells = frame({"ab", "cd"});
  const std::string first = renderer.render(cells, {1, 1, CursorShape::Insert}, kBig);
  // Without this check, a renderer that repainted on each call would pass the comparison below.
  ASSERT_EQ(renderer.render(cells, {1, 1, CursorShape::Insert}, kBig), "");
  renderer.invalidate();
  // Equality with the first output means that the remembered cursor and rendition are forgotten
  // along with the cells.
  EXPECT_EQ(renderer.render(cells, {1, 1, CursorShape::Insert}, kBig), first);
}

TEST(RendererTest, ExitSequenceGivesBackThePlainTerminal) {
  // No frame has been rendered: the sequence must not depend on one, as Terminal builds it from a
  // temporary 1x1 renderer and stores it before drawing.
  EXPECT_EQ(Renderer({25, 80}, {}).exitSequence(), "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h");
  RendererOptions console;
  console.cursorControl = CursorControl::LinuxConsole;
  EXPECT_EQ(Renderer({25, 80}, console).exitSequence(), "\x1b[0m\x1b[?7h\x1b[?0c\x1b[?25h");
}

}  // namespace
}  // namespace peltaro
