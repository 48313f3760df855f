#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace peltaro::harness {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

/// The colour number given for a colour that has no PC colour number (a
/// 256-colour or true colour the terminal was sent that is none of the 16).
inline constexpr int kUnknownColour = -1;

/// One cell as the terminal shows it, with its colours as PC colour numbers.
struct ScreenCell {
  std::string glyph = " ";  ///< one character, UTF-8
  int foreground = 7;       ///< 0-15, or kUnknownColour
  int background = 0;       ///< 0-7; 8-15 only when the terminal was sent a bright background
  bool blink = false;
  /// False for cells past the end of what the terminal reported for their row.
  /// tmux leaves out trailing cells that were cleared rather than written, so
  /// such a cell shows as a blank in the default colours whatever it holds.
  bool reported = true;

  friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

/// Where the terminal's cursor stands, both counted from 1, and whether it is shown.
struct CursorState {
  int row = 1;
  int column = 1;
  bool visible = true;

  friend bool operator==(const CursorState&, const CursorState&) = default;
};

/// A snapshot of a terminal: rows of cells and the cursor.
class Screen {
 public:
  Screen(int rows = kScreenRows, int columns = kScreenColumns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  /// The cell at (row, column), both from 1; throws std::out_of_range outside the screen.
  const ScreenCell& cell(int row, int column) const;
  ScreenCell& cell(int row, int column);
  /// The glyphs of a row with its trailing blanks removed.
  std::string text(int row) const;
  /// The glyphs of columns first to last of a row, blanks kept.
  std::string text(int row, int first, int last) const;
  /// Whether any one row holds `needle`.
  bool contains(std::string_view needle) const;
  /// Every row framed and numbered, and the cursor, for failure messages.
  std::string dump() const;

  CursorState cursor;

 private:
  int rows_;
  int columns_;
  std::vector<ScreenCell> cells_;
};

/// Builds a screen from the output of `capture-pane -p -e -N`: one line per
/// row, each character one cell, SGR sequences giving the colours of the
/// characters after them (their effect carries over from row to row), SO
/// and SI around characters of the VT100 line-drawing set.
Screen parseCapture(std::string_view capture, int rows = kScreenRows, int columns = kScreenColumns);

}  // namespace peltaro::harness
