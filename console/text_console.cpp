#include "console/text_console.h"

#include <algorithm>

#include "console/line_editor.h"
#include "platform/failure.h"

namespace peltaro {
namespace {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kHome = 11;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kCursorRight = 28;
constexpr std::uint8_t kCursorLeft = 29;
constexpr std::uint8_t kCursorUp = 30;
constexpr std::uint8_t kCursorDown = 31;
constexpr char kLineEnd[] = "\r\n";

bool isLineEnd(std::uint8_t c) { return c == kLineFeed || c == kCarriageReturn; }

// Codes that take no column on redirected output.
bool movesCursorOnly(std::uint8_t c) {
  return c == kBell || c == kHome || c == kFormFeed || (c >= kCursorRight && c <= kCursorDown);
}

}  // namespace

TextConsole::TextConsole(ConsoleDevice& device)
    : device_(device),
      outputIsConsole_(device.outputIsConsole()),
      inputIsConsole_(device.inputIsConsole()) {
  if (auto start = device.startPosition()) {
    int row = std::clamp(start->first, 1, kScreenRows);
    int column = std::clamp(start->second, 1, kScreenColumns);
    // Row 25 never scrolls, so a program started there works from row 24
    // and makes room with one scroll at its first operation.
    if (row == kScreenRows) {
      row = kTextAreaRows;
      scrollPending_ = true;
    }
    screen_.setCursor(row, column);
  }
}

void TextConsole::beginOperation() {
  if (scrollPending_) {
    scrollPending_ = false;
    screen_.scrollTextArea(attribute_);
  }
}

void TextConsole::clearScreen() {
  beginOperation();
  screen_.fill(Cell{' ', attribute_});
  screen_.setCursor(1, 1);
}

void TextConsole::setColour(std::optional<int> foreground, std::optional<int> background) {
  beginOperation();
  if ((!foreground && !background) || (foreground && (*foreground < 0 || *foreground > 31)) ||
      (background && (*background < 0 || *background > 15))) {
    throw Failure(FailureKind::IllegalFunctionCall, "setColour");
  }
  if (foreground) foreground_ = *foreground;
  if (background) background_ = *background;
  attribute_ = static_cast<std::uint8_t>((foreground_ & 0x0F) | ((background_ & 0x07) << 4) |
                                         (foreground_ >= 16 ? 0x80 : 0));
}

void TextConsole::locate(std::optional<int> row, std::optional<int> column) {
  beginOperation();
  if ((row && (*row < 1 || *row > kScreenRows)) ||
      (column && (*column < 1 || *column > kScreenColumns))) {
    throw Failure(FailureKind::IllegalFunctionCall, "locate");
  }
  screen_.setCursor(row.value_or(screen_.cursorRow()), column.value_or(screen_.cursorColumn()));
}

void TextConsole::print(std::string_view text) {
  beginOperation();
  if (!outputIsConsole_) {
    outputText(text, Fit::Row);
    return;
  }
  const int column = screen_.cursorColumn();
  if (column > 1 && static_cast<int>(text.size()) > kScreenColumns + 1 - column) screenNewLine();
  for (char c : text) putCharacter(static_cast<std::uint8_t>(c));
}

void TextConsole::write(std::string_view text) {
  beginOperation();
  if (!outputIsConsole_) {
    outputText(text, Fit::None);
    return;
  }
  for (char c : text) putCharacter(static_cast<std::uint8_t>(c));
}

void TextConsole::printLine(std::string_view text) {
  print(text);
  newLine();
}

void TextConsole::newLine() {
  beginOperation();
  if (!outputIsConsole_) {
    outputNewLine();
    return;
  }
  screenNewLine();
  present();
}

void TextConsole::tabTo(int column) {
  beginOperation();
  const int target = column >= 1 ? ((column - 1) % kScreenColumns) + 1 : 1;
  if (!outputIsConsole_) {
    if (target < outputColumn_) outputNewLine();
    device_.writeOutput(std::string(target - outputColumn_, ' '));
    outputColumn_ = target;
    return;
  }
  if (target < screen_.cursorColumn()) screenNewLine();
  while (screen_.cursorColumn() < target) putBlank();
}

void TextConsole::writeCell(int cellIndex, std::uint8_t character, std::uint8_t attribute) {
  beginOperation();
  if (cellIndex < 0 || cellIndex >= kScreenCells) {
    throw Failure(FailureKind::IllegalFunctionCall, "writeCell");
  }
  screen_.setIndex(cellIndex, Cell{character, attribute});
}

void TextConsole::present() { device_.present(screen_); }

// ---- printing onto the screen ----

void TextConsole::putCharacter(std::uint8_t c) {
  const int row = screen_.cursorRow();
  const int column = std::min(screen_.cursorColumn(), kScreenColumns);
  switch (c) {
    case kBell:
      device_.bell();
      return;
    case kTab:
      do putBlank();
      while ((screen_.cursorColumn() - 1) % 8 != 0);
      return;
    case kLineFeed:
    case kCarriageReturn:
      screenNewLine();
      return;
    case kHome:
      screen_.setCursor(1, 1);
      return;
    case kFormFeed:
      screen_.fill(Cell{' ', attribute_});
      screen_.setCursor(1, 1);
      return;
    case kCursorRight:
      if (column < kScreenColumns) {
        screen_.setCursor(row, column + 1);
      } else if (row < kTextAreaRows) {
        screen_.setCursor(row + 1, 1);
      }
      return;
    case kCursorLeft:
      if (column > 1) {
        screen_.setCursor(row, column - 1);
      } else if (row > 1 && row < kScreenRows) {
        screen_.setCursor(row - 1, kScreenColumns);
      }
      return;
    case kCursorUp:
      if (row >= 2 && row <= kTextAreaRows) screen_.setCursor(row - 1, screen_.cursorColumn());
      return;
    case kCursorDown:
      if (row <= kTextAreaRows - 1) screen_.setCursor(row + 1, screen_.cursorColumn());
      return;
    default:
      putPrintable(c);
  }
}

void TextConsole::putPrintable(std::uint8_t c) {
  if (screen_.cursorColumn() > kScreenColumns) screenNewLine();
  screen_.set(screen_.cursorRow(), screen_.cursorColumn(), Cell{c, attribute_});
  screen_.setCursor(screen_.cursorRow(), screen_.cursorColumn() + 1);
}

void TextConsole::screenNewLine() {
  if (screen_.cursorRow() >= kTextAreaRows) {
    screen_.scrollTextArea(attribute_);
    screen_.setCursor(kTextAreaRows, 1);
  } else {
    screen_.setCursor(screen_.cursorRow() + 1, 1);
  }
}

// ---- redirected standard output ----

void TextConsole::outputText(std::string_view text, Fit fit) {
  if (fit == Fit::Row && outputColumn_ > 1 &&
      static_cast<int>(text.size()) > kScreenColumns + 1 - outputColumn_) {
    outputNewLine();
  }
  std::string bytes;
  bytes.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<std::uint8_t>(ch);
    if (isLineEnd(c)) {
      bytes += kLineEnd;
      outputColumn_ = 1;
      continue;
    }
    bytes += ch;
    if (c == kTab) {
      outputColumn_ = ((outputColumn_ - 1) / 8 + 1) * 8 + 1;
    } else if (!movesCursorOnly(c)) {
      ++outputColumn_;
    }
  }
  device_.writeOutput(bytes);
}

void TextConsole::outputNewLine() {
  device_.writeOutput(kLineEnd);
  outputColumn_ = 1;
}

}  // namespace peltaro
