#pragma once

// The renderer turns a frame of PC screen cells into the bytes that bring a
// terminal from what it last showed to the new frame. Every sequence it sends:
//
//   ESC[?2026h / ESC[?2026l   begin / end a synchronized update around an
//                              update of more than one run of cells, or one
//                              that erases, so the terminal shows it whole;
//                              terminals that do not know it ignore it. Each
//                              end pairs a begin of the same update: some
//                              terminals complain of an end without one
//   ESC[?25l / ESC[?25h       hide / show the cursor; hidden while drawing
//                              a synchronized update, left as it is for one
//                              run of cells (a typed or deleted character)
//   ESC[?7l / ESC[?7h         autowrap off around an update that writes the
//                              terminal's last column, so that the last cell
//                              of the last row never scrolls; on between
//                              updates, so a killed process leaves it on, and
//                              at exit
//   ESC[r;cH, ESC[nA ... BS   cursor moves, the shortest there is
//                              (cursor_move.h); unchanged cells on the way
//                              are sent again instead when that is shorter
//   ESC[2J                    erase the screen in the current background; used
//                              for a full repaint only when the terminal fills
//                              erased cells with it and that is fewer bytes
//   ESC[0;5;fg;bgm            one combined rendition per attribute change:
//                              reset, 5 when bit 7 blinks, then the colours:
//                              on a terminal with 24-bit colour the PC
//                              palette's own, 38;2;r;g;b / 48;2;r;g;b; with
//                              256 colours the nearest fixed palette entry,
//                              38;5;n / 48;5;n; else foreground 30-37 or
//                              90-97 for the bright colours, background 40-47;
//                              where the rendition in force is known, only
//                              what differs from it (a blink that stops takes
//                              the reset). A blank is not drawn again for a
//                              change of its foreground alone, which it never
//                              shows
//   ESC(0 / ESC(B             G0 as the VT100 line-drawing set, and as ASCII
//                              again, around the glyphs that a terminal that
//                              is not UTF-8 has only there (cell_glyphs.h);
//                              ESC(B at exit too
//   ESC[0m                    plain rendition, at exit
//   ESC[4 q / ESC[2 q         underline cursor for overwrite, block for insert
//   ESC[0 q                   the terminal's own cursor shape, at exit
//   ESC[?2c / ESC[?4c         underline / lower-half cursor on the Linux
//                              console, which knows no ESC[ q
//   ESC[?0c                   the Linux console's own cursor, at exit
//   ESC[0m ESC[2J ESC[1;1H    before the one-line notice that takes the
//                              frame's place on a terminal too small for it
//
// Characters are sent as their code page 437 glyphs in the terminal's
// character set (cell_glyphs.h), so no cell can send a control code.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/cell.h"
#include "terminal/cell_glyphs.h"
#include "terminal/character_set.h"
#include "terminal/colour_rendition.h"

namespace peltaro {

/// The bytes that begin and end a synchronized update.
inline constexpr std::string_view kBeginSynchronizedUpdate = "\x1b[?2026h";
inline constexpr std::string_view kEndSynchronizedUpdate = "\x1b[?2026l";

/// A size in character cells.
struct ScreenSize {
  int rows = kScreenRows;
  int columns = kScreenColumns;

  friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

/// Where the cursor is to be left (row and column from 1, already the
/// position on the display) and how it is shown.
struct CursorState {
  int row = 1;
  int column = 1;
  CursorShape shape = CursorShape::Hidden;
};

/// How the cursor shape is set: DECSCUSR, or the Linux console's own form.
enum class CursorControl { ShapeSequence, LinuxConsole };

/// Whether an erase fills cells with the current background colour.
enum class EraseFill { CurrentBackground, Unknown };

/// What the renderer needs to know of the terminal it draws on.
struct RendererOptions {
  ColourRange colours = ColourRange::Ansi16;
  CursorControl cursorControl = CursorControl::ShapeSequence;
  EraseFill eraseFill = EraseFill::Unknown;
  CharacterSet characters = CharacterSet::Utf8;  ///< what its glyphs are sent in
};

/// Keeps a shadow of what the terminal shows and renders frames as the
/// difference from it. Pure: it produces bytes and does no I/O.
class Renderer {
 public:
  /// A renderer for frames of `grid` cells; the shadow starts unknown.
  Renderer(ScreenSize grid, RendererOptions options);

  /// The bytes that make the terminal, of `terminal` size, show `cells`
  /// (row-major, grid.rows x grid.columns) and the cursor; cells outside the
  /// terminal are not drawn. Empty when the terminal already shows all of it.
  std::string render(std::span<const Cell> cells, const CursorState& cursor, ScreenSize terminal);

  /// What a terminal of `terminal` size, smaller than the `needed` size,
  /// shows instead of a form: both sizes, on an erased screen, the cursor
  /// hidden. The frame drawn after it must be drawn whole.
  static std::string sizeNotice(ScreenSize needed, ScreenSize terminal);

  /// Whether a terminal of `terminal` size shows `cells` already, as far as
  /// the renderer knows.
  bool shows(std::span<const Cell> cells, ScreenSize terminal) const;

  /// Forgets what the terminal shows, so that the next frame is drawn whole.
  void invalidate();

  /// The bytes that give the terminal back its plain state at the end: plain
  /// rendition, autowrap on, the terminal's own cursor shown. The cursor
  /// stays where the last frame left it. Every update ends its own
  /// synchronized update, so none is open here.
  std::string exitSequence() const;

  ScreenSize grid() const { return grid_; }

 private:
  // What is known of the terminal between two updates; nullopt is unknown.
  struct TerminalState {
    std::optional<int> row;
    std::optional<int> column;
    std::optional<std::uint8_t> attribute;
  };

  // What an update's body draws, which decides what must wrap it.
  struct Drawing {
    int runs = 0;  // stretches of cells drawn without a move between
    bool writesLastColumn = false;
    bool erasesScreen = false;
  };

  // An update's body, what it draws, and what is known of the terminal after it.
  struct Update {
    std::string body;
    TerminalState state;
    Drawing drawing;
  };

  // Whether the terminal shows its cursor; unknown until the renderer says.
  enum class CursorVisibility { Unknown, Hidden, Shown };

  // The cells that differ from the shadow.
  Update drawChanges(std::span<const Cell> cells, ScreenSize terminal, ScreenSize visible) const;
  // Every cell, or an erase and the cells that differ from its blank,
  // whichever is shorter.
  Update drawWhole(std::span<const Cell> cells, ScreenSize terminal, ScreenSize visible) const;
  Update drawAfterErase(std::span<const Cell> cells, std::uint8_t attribute, ScreenSize terminal,
                        ScreenSize visible) const;
  // The attribute of the most blank cells; nothing when no cell is blank.
  std::optional<std::uint8_t> commonestBlank(std::span<const Cell> cells, ScreenSize visible) const;
  // Moves the cursor to where it is to stay and shows it as asked.
  void placeCursor(std::string& out, std::span<const Cell> cells, const CursorState& cursor,
                   TerminalState& state);
  void appendHideCursor(std::string& out);
  Drawing appendCells(std::string& out, std::span<const Cell> cells,
                      const std::vector<Cell>* before, TerminalState& state, ScreenSize terminal,
                      ScreenSize visible) const;
  // Sends the unchanged cells between the cursor and the change at 0-based
  // `row`, `column` on its row when they are in the current rendition and
  // fewer bytes than the move over them, through `glyphs`; true when it did.
  bool appendGapIfShorter(std::string& out, std::span<const Cell> cells, int row, int column,
                          TerminalState& state, GlyphWriter& glyphs) const;
  // Moves the cursor unless it is known to be there; true when it sent bytes.
  bool appendMove(std::string& out, int row, int column, TerminalState& state) const;
  // The index in the grid of the cell at 0-based `row` and `column`.
  std::size_t cellIndex(int row, int column) const;
  // The rendition of `attribute`, from `current` where that is known.
  void appendAttribute(std::string& out, std::uint8_t attribute,
                       std::optional<std::uint8_t> current) const;
  std::string_view shapeSequence(CursorShape shape) const;

  ScreenSize grid_;
  RendererOptions options_;
  std::vector<Cell> shadow_;
  bool shadowKnown_ = false;
  ScreenSize lastTerminal_{0, 0};
  TerminalState state_;
  CursorVisibility cursorVisibility_ = CursorVisibility::Unknown;
  std::optional<CursorShape> cursorShape_;
};

}  // namespace peltaro
