#include "terminal/renderer.h"

#include <algorithm>
#include <array>

#include "terminal/cell_glyphs.h"
#include "terminal/cursor_move.h"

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

// Whether `cell` shows the same in rendition `attribute` as in its own: a
// blank shows only its background (and blink, which some terminals show as
// a bright background), never its foreground.
bool looksTheSameIn(const Cell& cell, std::uint8_t attribute) {
  if (cell.attribute == attribute) return true;
  return cell.character == ' ' && backgroundOf(cell.attribute) == backgroundOf(attribute) &&
         blinks(cell.attribute) == blinks(attribute);
}

// Whether the terminal showing `shown` shows `cell` already.
bool showsAlready(const Cell& shown, const Cell& cell) {
  return shown.character == cell.character && looksTheSameIn(cell, shown.attribute);
}

ScreenSize atLeastOneCell(ScreenSize size) {
  return {std::max(size.rows, 1), std::max(size.columns, 1)};
}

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

bool Renderer::shows(std::span<const Cell> cells, ScreenSize terminal) const {
  return shadowKnown_ && atLeastOneCell(terminal) == lastTerminal_ &&
         std::equal(shadow_.begin(), shadow_.end(), cells.begin(), cells.end());
}

std::string Renderer::render(std::span<const Cell> cells, const CursorState& cursor,
                             ScreenSize terminal) {
  terminal = atLeastOneCell(terminal);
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
  // that needs a synchronized update, and only such an update hides a visible
  // cursor while it draws: a character typed, deleted or inserted costs the
  // cells it changes and the move back to where the cursor stays.
  const Drawing& drawing = update.drawing;
  const bool whole = drawing.erasesScreen || drawing.runs > 1;
  std::string out;
  if (!update.body.empty()) {
    if (whole) {
      out += kBeginUpdate;
      appendHideCursor(out);
    }
    // Autowrap is on between updates, so that a process killed at any point
    // leaves it on; it is turned off only around writes that could scroll.
    if (drawing.writesLastColumn) out += kAutowrapOff;
    out += update.body;
    if (drawing.writesLastColumn) out += kAutowrapOn;
  }
  placeCursor(out, cells, {cursorRow, cursorColumn, cursor.shape}, update.state);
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
  if (update.state.attribute != attribute) {
    appendAttribute(update.body, attribute, update.state.attribute);
  }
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
void Renderer::placeCursor(std::string& out, std::span<const Cell> cells, const CursorState& cursor,
                           TerminalState& state) {
  GlyphWriter glyphs(options_.characters);
  if (!appendGapIfShorter(out, cells, cursor.row - 1, cursor.column - 1, state, glyphs)) {
    appendMove(out, cursor.row, cursor.column, state);
  }
  glyphs.finish(out);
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
  // Each update gives G0 back itself; this is for an update cut short.
  if (options_.characters != CharacterSet::Utf8) out += kAsciiSet;
  return out;
}

Renderer::Drawing Renderer::appendCells(std::string& out, std::span<const Cell> cells,
                                        const std::vector<Cell>* before, TerminalState& state,
                                        ScreenSize terminal, ScreenSize visible) const {
  Drawing drawing;
  GlyphWriter glyphs(options_.characters);
  for (int r = 0; r < visible.rows; ++r) {
    for (int c = 0; c < visible.columns; ++c) {
      const std::size_t index = cellIndex(r, c);
      const Cell& cell = cells[index];
      if (before != nullptr && showsAlready((*before)[index], cell)) continue;
      const bool moved = !appendGapIfShorter(out, cells, r, c, state, glyphs) &&
                         appendMove(out, r + 1, c + 1, state);
      if (drawing.runs == 0 || moved) ++drawing.runs;
      if (state.attribute != cell.attribute) appendAttribute(out, cell.attribute, state.attribute);
      state.attribute = cell.attribute;
      glyphs.append(out, cell.character);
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
  glyphs.finish(out);
  return drawing;
}

bool Renderer::appendGapIfShorter(std::string& out, std::span<const Cell> cells, int row,
                                  int column, TerminalState& state, GlyphWriter& glyphs) const {
  if (state.row != row + 1 || !state.column || *state.column > column || !state.attribute) {
    return false;
  }
  const std::size_t moveSize = cursorMove({state.row, state.column}, row + 1, column + 1).size();
  std::string gap;
  // The gap's glyphs may switch the character set as the cells' own do.
  GlyphWriter gapGlyphs = glyphs;
  for (int c = *state.column - 1; c < column; ++c) {
    const Cell& cell = cells[cellIndex(row, c)];
    if (!looksTheSameIn(cell, *state.attribute)) return false;
    gapGlyphs.append(gap, cell.character);
    if (gap.size() >= moveSize) return false;
  }
  out += gap;
  glyphs = gapGlyphs;
  state.column = column + 1;
  return true;
}

bool Renderer::appendMove(std::string& out, int row, int column, TerminalState& state) const {
  const std::string move = cursorMove({state.row, state.column}, row, column);
  if (move.empty()) return false;
  out += move;
  state.row = row;
  state.column = column;
  return true;
}

// Only what differs from the rendition in force is sent; a blink that stops
// takes a reset, which the colours then follow.
void Renderer::appendAttribute(std::string& out, std::uint8_t attribute,
                               std::optional<std::uint8_t> current) const {
  const bool reset = !current || (blinks(*current) && !blinks(attribute));
  std::string parameters = reset ? "0" : "";
  const auto add = [&parameters](std::string_view parameter) {
    if (!parameters.empty()) parameters += ';';
    parameters += parameter;
  };
  if (blinks(attribute) && (reset || !blinks(*current))) add("5");
  if (reset || foregroundOf(attribute) != foregroundOf(*current)) {
    add(colourParameters(foregroundOf(attribute), ColourLayer::Foreground, options_.colours));
  }
  if (reset || backgroundOf(attribute) != backgroundOf(*current)) {
    add(colourParameters(backgroundOf(attribute), ColourLayer::Background, options_.colours));
  }
  out += "\x1b[" + parameters + 'm';
}

std::string_view Renderer::shapeSequence(CursorShape shape) const {
  const bool console = options_.cursorControl == CursorControl::LinuxConsole;
  if (shape == CursorShape::Insert) return console ? "\x1b[?4c" : "\x1b[2 q";
  return console ? "\x1b[?2c" : "\x1b[4 q";
}

}  // namespace peltaro
