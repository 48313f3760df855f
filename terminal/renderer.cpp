#include "terminal/renderer.h"

#include <algorithm>
#include <array>

#include "platform/cp437.h"

namespace peltaro {
namespace {

constexpr std::string_view kBeginUpdate = kBeginSynchronizedUpdate;
constexpr std::string_view kEndUpdate = kEndSynchronizedUpdate;
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";
constexpr std::string_view kEraseScreen = "\x1b[2J";
constexpr std::string_view kPlainRendition = "\x1b[0m";
constexpr std::string_view kDefaultShape = "\x1b[0 q";
constexpr std::string_view kLinuxDefaultShape = "\x1b[?0c";

}  // namespace

Renderer::Renderer(ScreenSize grid, RendererOptions options)
    : grid_(grid),
      options_(options),
      shadow_(static_cast<std::size_t>(grid.rows) * static_cast<std::size_t>(grid.columns)) {}

std::size_t Renderer::cellIndex(int row, int column) const {
  // Widened before multiplying, so that no int product can overflow.
  return static_cast<std::size_t>(row) * static_cast<std::size_t>(grid_.columns) +
         static_cast<std::size_t>(column);
}

void Renderer::invalidate() {
  shadowKnown_ = false;
  state_ = {};
  cursorVisibility_ = CursorVisibility::Unknown;
  cursorShape_.reset();
}

std::string Renderer::render(std::span<const Cell> cells, const CursorState& cursor,
                             ScreenSize terminal) {
  terminal.rows = std::max(terminal.rows, 1);
  terminal.columns = std::max(terminal.columns, 1);
  if (terminal != lastTerminal_) {
    invalidate();
    lastTerminal_ = terminal;
  }
  const ScreenSize visible{std::min(grid_.rows, terminal.rows),
                           std::min(grid_.columns, terminal.columns)};
  Update update =
      shadowKnown_ ? drawChanges(cells, terminal, visible) : drawWhole(cells, terminal, visible);
  shadowKnown_ = true;
  std::copy(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(shadow_.size()),
            shadow_.begin());

  const int cursorRow = std::clamp(cursor.row, 1, visible.rows);
  const int cursorColumn = std::clamp(cursor.column, 1, visible.columns);
  // One run of cells shows whole or as a prefix of itself, so only more than
  // that needs a synchronized update. A run that starts at the cursor and ends
  // where the cursor is to stay moves it right as typing does, so a visible
  // cursor is not hidden for it: an echoed character costs just its glyph.
  const Drawing& drawing = update.drawing;
  const bool whole = drawing.erasesScreen || drawing.runs > 1;
  const bool typedAlong = !whole && !drawing.movesFirst && update.state.row == cursorRow &&
                          update.state.column == cursorColumn;
  std::string out;
  if (!update.body.empty()) {
    if (whole) out += kBeginUpdate;
    if (!typedAlong) appendHideCursor(out);
    // Autowrap is on between updates, so that a process killed at any point
    // leaves it on; it is turned off only around writes that could scroll.
    if (drawing.writesLastColumn) out += kAutowrapOff;
    out += update.body;
    if (drawing.writesLastColumn) out += kAutowrapOn;
  }
  placeCursor(out, {cursorRow, cursorColumn, cursor.shape}, update.state);
  if (whole) out += kEndUpdate;
  state_ = update.state;
  return out;
}

Renderer::Update Renderer::drawChanges(std::span<const Cell> cells, ScreenSize terminal,
                                       ScreenSize visible) const {
  Update update{{}, state_, {}};
  update.drawing = appendCells(update.body, cells, &shadow_, update.state, terminal, visible);
  return update;
}

Renderer::Update Renderer::drawWhole(std::span<const Cell> cells, ScreenSize terminal,
                                     ScreenSize visible) const {
  Update update{{}, state_, {}};
  update.drawing = appendCells(update.body, cells, nullptr, update.state, terminal, visible);
  if (options_.eraseFill != EraseFill::CurrentBackground) return update;
  // Erasing first in the commonest blank attribute, then drawing only the
  // cells that differ from that blank, is the shorter way for a screen that
  // is mostly empty.
  const std::optional<std::uint8_t> blank = commonestBlank(cells, visible);
  if (!blank) return update;
  Update erased = drawAfterErase(cells, *blank, terminal, visible);
  return erased.body.size() < update.body.size() ? erased : update;
}

std::optional<std::uint8_t> Renderer::commonestBlank(std::span<const Cell> cells,
                                                     ScreenSize visible) const {
  std::array<int, 256> blanks{};
  for (int r = 0; r < visible.rows; ++r) {
    for (int c = 0; c < visible.columns; ++c) {
      const Cell& cell = cells[cellIndex(r, c)];
      if (cell.character == ' ') ++blanks[cell.attribute];
    }
  }
  const auto commonest = std::max_element(blanks.begin(), blanks.end());
  if (*commonest == 0) return std::nullopt;
  return static_cast<std::uint8_t>(commonest - blanks.begin());
}

Renderer::Update Renderer::drawAfterErase(std::span<const Cell> cells, std::uint8_t attribute,
                                          ScreenSize terminal, ScreenSize visible) const {
  Update update{{}, state_, {}};
  if (update.state.attribute != attribute) appendAttribute(update.body, attribute);
  update.state.attribute = attribute;
  update.body += kEraseScreen;
  // Some terminals home the cursor on an erase.
  update.state.row.reset();
  update.state.column.reset();
  const std::vector<Cell> blank(shadow_.size(), Cell{' ', attribute});
  update.drawing = appendCells(update.body, cells, &blank, update.state, terminal, visible);
  update.drawing.erasesScreen = true;
  return update;
}

// The cursor is left at the print position even while hidden, so that at
// the end the terminal's next output follows the program's last.
void Renderer::placeCursor(std::string& out, const CursorState& cursor, TerminalState& state) {
  appendMove(out, cursor.row, cursor.column, state);
  if (cursor.shape == CursorShape::Hidden) {
    appendHideCursor(out);
    return;
  }
  if (cursorShape_ != cursor.shape) out += shapeSequence(cursor.shape);
  cursorShape_ = cursor.shape;
  if (cursorVisibility_ != CursorVisibility::Shown) out += kShowCursor;
  cursorVisibility_ = CursorVisibility::Shown;
}

void Renderer::appendHideCursor(std::string& out) {
  if (cursorVisibility_ != CursorVisibility::Hidden) out += kHideCursor;
  cursorVisibility_ = CursorVisibility::Hidden;
}

std::string Renderer::sizeNotice(ScreenSize needed, ScreenSize terminal) {
  const auto size = [](ScreenSize s) {
    return std::to_string(s.columns) + "x" + std::to_string(s.rows);
  };
  std::string out;
  out += kPlainRendition;
  out += kEraseScreen;
  out += "\x1b[1;1H";
  out += "Form needs " + size(needed) + "; terminal is " + size(terminal) + ".";
  out += kHideCursor;
  return out;
}

std::string Renderer::exitSequence() const {
  std::string out;
  out += kPlainRendition;
  out += kAutowrapOn;
  out += options_.cursorControl == CursorControl::LinuxConsole ? kLinuxDefaultShape : kDefaultShape;
  out += kShowCursor;
  return out;
}

Renderer::Drawing Renderer::appendCells(std::string& out, std::span<const Cell> cells,
                                        const std::vector<Cell>* before, TerminalState& state,
                                        ScreenSize terminal, ScreenSize visible) const {
  Drawing drawing;
  for (int r = 0; r < visible.rows; ++r) {
    for (int c = 0; c < visible.columns; ++c) {
      const std::size_t index = cellIndex(r, c);
      const Cell& cell = cells[index];
      if (before != nullptr && (*before)[index] == cell) continue;
      const bool moved = appendMove(out, r + 1, c + 1, state);
      if (drawing.runs == 0) drawing.movesFirst = moved;
      if (drawing.runs == 0 || moved) ++drawing.runs;
      if (state.attribute != cell.attribute) appendAttribute(out, cell.attribute);
      state.attribute = cell.attribute;
      out += cp437Glyph(cell.character);
      // With autowrap off the cursor stays in the last column; some terminals
      // still keep a pending wrap there, so its place is taken as unknown.
      if (c + 1 < terminal.columns) {
        state.column = c + 2;
      } else {
        state.column.reset();
        drawing.writesLastColumn = true;
      }
    }
  }
  return drawing;
}

bool Renderer::appendMove(std::string& out, int row, int column, TerminalState& state) const {
  if (state.row == row && state.column == column) return false;
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
  state.row = row;
  state.column = column;
  return true;
}

void Renderer::appendAttribute(std::string& out, std::uint8_t attribute) const {
  out += "\x1b[0;";
  if (blinks(attribute)) out += "5;";
  out += colourParameters(foregroundOf(attribute), ColourLayer::Foreground, options_.colours);
  out += ';';
  out += colourParameters(backgroundOf(attribute), ColourLayer::Background, options_.colours);
  out += 'm';
}

std::string_view Renderer::shapeSequence(CursorShape shape) const {
  const bool console = options_.cursorControl == CursorControl::LinuxConsole;
  if (shape == CursorShape::Insert) return console ? "\x1b[?4c" : "\x1b[2 q";
  return console ? "\x1b[?2c" : "\x1b[4 q";
}

}  // namespace peltaro
