#include "console/text_console.h"

#include <algorithm>

#include "console/control_codes.h"
#include "console/line_editor.h"
#include "platform/failure.h"

namespace peltaro {
namespace {

// The character the Enter key types.
constexpr std::uint8_t kEnter = kCarriageReturn;

bool isTypedCharacter(const Key& key) {
  return key.kind == Key::Kind::Character && LineEditor::isTypedCharacter(key.code);
}

}  // namespace

TextConsole::TextConsole(ConsoleDevice& device)
    : device_(device),
      outputIsConsole_(device.outputIsConsole()),
      inputIsConsole_(device.inputIsConsole()),
      editingShown_(inputIsConsole_ || outputIsConsole_),
      screenOutput_(screen_, device, attribute_),
      redirectedOutput_(device),
      output_(outputIsConsole_ ? static_cast<TextOutput&>(screenOutput_) : redirectedOutput_) {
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
  // Foregrounds 16-31 are 0-15 blinking; backgrounds 8-15 are 0-7.
  attribute_ =
      withBlink(withBackground(withForeground(0, foreground_), background_), foreground_ >= 16);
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
  output_.print(text);
}

void TextConsole::write(std::string_view text) {
  beginOperation();
  output_.write(text);
}

void TextConsole::printLine(std::string_view text) {
  print(text);
  newLine();
}

void TextConsole::newLine() {
  beginOperation();
  output_.newLine();
}

void TextConsole::tabTo(int column) {
  beginOperation();
  output_.tabTo(column >= 1 ? ((column - 1) % kScreenColumns) + 1 : 1);
}

void TextConsole::writeCell(int cellIndex, std::uint8_t character, CellAttribute attribute) {
  beginOperation();
  if (cellIndex < 0 || cellIndex >= kScreenCells) {
    throw Failure(FailureKind::IllegalFunctionCall, "writeCell");
  }
  screen_.setIndex(cellIndex, Cell{character, attribute});
}

void TextConsole::present() { device_.present(screen_); }

// ---- line input ----

std::string TextConsole::readLine(std::string_view prompt, LineEnd end) {
  write(prompt);
  startLine();
  LineEditor editor;
  std::size_t shownLength = 0;
  for (;;) {
    if (inputIsConsole_) showEditCursor(editor);
    const EditorEvent event = inputIsConsole_ ? typedEvent() : redirectedEvent();
    const EditResult result =
        event.group.empty() ? editor.press(event.key) : editor.type(event.group);
    if (result == EditResult::Refused) device_.bell();
    if (result == EditResult::Break) stopOnBreak(editor, shownLength);
    if (editingShown_) {
      drawLine(editor.line(), shownLength);
      shownLength = editor.line().size();
    }
    if (result == EditResult::Accepted) break;
  }
  if (editingShown_) acceptLine(end, editor.position());
  output_.lineTyped(editor.line());
  return editor.line();
}

// ---- where the edits come from ----

TextConsole::EditorEvent TextConsole::typedEvent() {
  const Key key = *nextKey(KeyRead::Wait);
  if (!isTypedCharacter(key)) return {key, {}};
  // Characters that are already waiting go to the editor as one group.
  std::string group(1, static_cast<char>(key.code));
  while (group.size() < LineEditor::kMaxGroup) {
    const std::optional<Key> more = nextKey(KeyRead::Poll);
    if (!more) break;
    if (!isTypedCharacter(*more)) {
      queuedKeys_.push_front(*more);
      break;
    }
    group += static_cast<char>(more->code);
  }
  return {key, group};
}

namespace {

// The byte that, right after `byte`, completes a two-byte line end.
std::optional<std::uint8_t> lineEndPartnerOf(std::optional<std::uint8_t> byte) {
  if (byte == kCarriageReturn) return kLineFeed;
  if (byte == kLineFeed) return kCarriageReturn;
  return std::nullopt;
}

}  // namespace

TextConsole::EditorEvent TextConsole::redirectedEvent() {
  const std::optional<std::uint8_t> byte = nextInputByte();
  if (!byte) {
    screen_.hideCursor();
    throw Failure(FailureKind::InputPastEnd, "readLine", {}, inputEndCause_);
  }
  // A lone LF ends the line too.
  if (*byte == kLineFeed) return {Key::character(kEnter), {}};
  return {Key::character(*byte), {}};
}

std::optional<std::uint8_t> TextConsole::nextInputByte() {
  std::optional<std::uint8_t> byte = readInputByte();
  // A line end is CR, LF, CR LF or LF CR: the second byte of a pair is
  // passed over.
  if (byte && lineEndPartner_ && *byte == *lineEndPartner_) byte = readInputByte();
  lineEndPartner_ = lineEndPartnerOf(byte);
  return byte;
}

std::optional<std::uint8_t> TextConsole::readInputByte() {
  // Input piped from a program may keep us waiting at any byte; what is
  // drawn must be on the display by then.
  present();
  return device_.readInputByte();
}

std::optional<Key> TextConsole::nextKey(KeyRead read) {
  if (!queuedKeys_.empty()) {
    const Key key = queuedKeys_.front();
    queuedKeys_.pop_front();
    return key;
  }
  return device_.readKey(read);
}

// ---- the line on the screen ----

void TextConsole::startLine() {
  if (editingShown_ && screen_.cursorColumn() > kScreenColumns) {
    moveToNextLine(screen_, attribute_);
  }
  typedLine_.start({screen_.cursorRow(), screen_.cursorColumn()});
}

void TextConsole::showEditCursor(const LineEditor& editor) {
  typedLine_.scrollToShow(editor.position(), screen_, attribute_);
  const LineOnScreen::Place place = typedLine_.placeOf(editor.position());
  // At column 81 the cursor wraps onto the next row; with nothing typed
  // there yet, that cell is blanked.
  if (editor.position() == editor.line().size() && editor.position() > 0 && place.column == 1) {
    screen_.set(place.row, place.column, Cell{' ', attribute_});
  }
  screen_.showCursor(place.row, place.column,
                     editor.insertMode() ? CursorShape::Insert : CursorShape::Overwrite);
  present();
}

void TextConsole::stopOnBreak(const LineEditor& editor, std::size_t shownLength) {
  if (editingShown_) drawLine(editor.line(), shownLength);
  // The print position goes to the end of the text, where "*Break*" follows.
  const std::size_t length = editor.line().size();
  typedLine_.scrollToShow(length, screen_, attribute_);
  LineOnScreen::Place place = typedLine_.placeOf(length);
  if (length > 0 && place.column == 1) {
    place = {typedLine_.placeOf(length - 1).row, kScreenColumns + 1};
  }
  screen_.setCursor(place.row, place.column);
  screen_.hideCursor();
  queuedKeys_.clear();
  while (inputIsConsole_ && device_.readKey(KeyRead::Poll)) {
  }
  throw ConsoleStop{ConsoleStop::Reason::Break};
}

void TextConsole::acceptLine(LineEnd end, std::size_t position) {
  typedLine_.scrollToShow(position, screen_, attribute_);
  const LineOnScreen::Place place = typedLine_.placeOf(position);
  screen_.hideCursor();
  if (end == LineEnd::StayOnLine) {
    screen_.setCursor(place.row, place.column);
    return;
  }
  screen_.setCursor(place.row, 1);
  moveToNextLine(screen_, attribute_);
  present();
}

void TextConsole::drawLine(const std::string& line, std::size_t oldLength) {
  typedLine_.draw(line, oldLength, screen_, attribute_);
}

std::string TextConsole::pollKey() {
  beginOperation();
  screen_.hideCursor();
  if (!inputIsConsole_) {
    // The byte after the last line's end is the answer, whatever it is: the
    // LF of a CR LF too, so that an answer file of CR LF lines confirms.
    std::optional<std::uint8_t> byte = readInputByte();
    // The CR of an LF CR still belongs to the line end, as a reader that
    // takes LF for nothing sees it.
    if (byte && lineEndPartner_ == kCarriageReturn && *byte == kCarriageReturn) {
      byte = readInputByte();
    }
    lineEndPartner_.reset();
    if (!byte) throw ConsoleStop{ConsoleStop::Reason::InputEnded};
    return std::string(1, static_cast<char>(*byte));
  }
  for (;;) {
    auto key = nextKey(KeyRead::Poll);
    if (!key) return {};
    if (key->kind == Key::Kind::Character) return std::string(1, static_cast<char>(key->code));
    if (key->kind == Key::Kind::Extended) return std::string{'\0', static_cast<char>(key->code)};
    // Ctrl-Break and keys without a PC code are dropped; look again.
  }
}

void TextConsole::waitForAnyKey() {
  screen_.hideCursor();
  present();
  device_.pauseAndDiscardKeys();
  queuedKeys_.clear();
  nextKey(KeyRead::Wait);
}

}  // namespace peltaro
