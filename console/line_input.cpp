// The keyboard side of the console: line input and the key poll.
#include <algorithm>

#include "console/line_editor.h"
#include "console/text_console.h"
#include "platform/failure.h"

namespace peltaro {
namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr char kLineEnd[] = "\r\n";
bool isTypedCharacter(const Key& key) {
  return key.kind == Key::Kind::Character && LineEditor::isTypedCharacter(key.code);
}

}  // namespace

std::string TextConsole::readLine(std::string_view prompt, LineEnd end) {
  write(prompt);
  const bool shown = editingShown();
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
    if (shown) {
      drawLine(editor.line(), shownLength);
      shownLength = editor.line().size();
    }
    if (result == EditResult::Accepted) break;
  }
  if (shown) acceptLine(end, editor.position());
  if (!outputIsConsole_) {
    // A terminal that echoes has shown the line and its end already.
    if (!device_.inputEchoedByTerminal()) {
      device_.writeOutput(editor.line());
      device_.writeOutput(kLineEnd);
    }
    outputColumn_ = 1;
  }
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

TextConsole::EditorEvent TextConsole::redirectedEvent() {
  const std::optional<std::uint8_t> byte = nextInputByte();
  if (!byte) {
    screen_.hideCursor();
    throw Failure(FailureKind::InputPastEnd, "readLine");
  }
  // A lone LF ends the line too.
  if (*byte == kLineFeed) return {Key::character(kEnter), {}};
  return {Key::character(*byte), {}};
}

std::optional<std::uint8_t> TextConsole::nextInputByte() {
  std::optional<std::uint8_t> byte = readInputByte();
  // A line end is CR, LF or CR LF: the LF right after a CR is passed over.
  if (byte && skipLineFeed_ && *byte == kLineFeed) byte = readInputByte();
  skipLineFeed_ = byte == kEnter;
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
  if (editingShown() && screen_.cursorColumn() > kScreenColumns) screenNewLine();
  lineRow_ = screen_.cursorRow();
  lineColumn_ = screen_.cursorColumn();
  // Row 25 never scrolls: a line begun there goes on, as printed text does,
  // at row 24 after the text area has scrolled (placeAt does that).
  if (lineRow_ == kScreenRows) {
    bodyOffset_ = static_cast<std::size_t>(kScreenColumns + 1 - lineColumn_);
    bodyRow_ = kScreenRows;
    bodyColumn_ = 1;
  } else {
    bodyOffset_ = 0;
    bodyRow_ = lineRow_;
    bodyColumn_ = lineColumn_;
  }
}

void TextConsole::showEditCursor(const LineEditor& editor) {
  int row = 0;
  int column = 0;
  placeAt(editor.position(), row, column);
  // At column 81 the cursor wraps onto the next row; with nothing typed
  // there yet, that cell is blanked.
  if (editor.position() == editor.line().size() && editor.position() > 0 && column == 1) {
    screen_.set(row, column, Cell{' ', attribute_});
  }
  screen_.showCursor(row, column,
                     editor.insertMode() ? CursorShape::Insert : CursorShape::Overwrite);
  present();
}

void TextConsole::stopOnBreak(const LineEditor& editor, std::size_t shownLength) {
  if (editingShown()) drawLine(editor.line(), shownLength);
  // The print position goes to the end of the text, where "*Break*" follows.
  const std::size_t length = editor.line().size();
  int row = 0;
  int column = 0;
  placeAt(length, row, column);
  if (length > 0 && column == 1) {
    placeAt(length - 1, row, column);
    column = kScreenColumns + 1;
  }
  screen_.setCursor(row, column);
  screen_.hideCursor();
  queuedKeys_.clear();
  while (inputIsConsole_ && device_.readKey(KeyRead::Poll)) {
  }
  throw ConsoleStop{ConsoleStop::Reason::Break};
}

void TextConsole::acceptLine(LineEnd end, std::size_t position) {
  int row = 0;
  int column = 0;
  placeAt(position, row, column);
  screen_.hideCursor();
  if (end == LineEnd::StayOnLine) {
    screen_.setCursor(row, column);
    return;
  }
  screen_.setCursor(row, 1);
  screenNewLine();
  present();
}

void TextConsole::placeAt(std::size_t offset, int& row, int& column) {
  if (offset < bodyOffset_) {
    row = kScreenRows;
    column = lineColumn_ + static_cast<int>(offset);
    return;
  }
  const int linear = bodyColumn_ - 1 + static_cast<int>(offset - bodyOffset_);
  row = bodyRow_ + linear / kScreenColumns;
  column = linear % kScreenColumns + 1;
  // A line that runs past row 24 scrolls the text area, taking its start along.
  while (row > kTextAreaRows) {
    screen_.scrollTextArea(attribute_);
    --bodyRow_;
    --row;
  }
}

void TextConsole::drawLine(const std::string& line, std::size_t oldLength) {
  const std::size_t length = std::max(line.size(), oldLength);
  for (std::size_t k = 0; k < length; ++k) {
    int row = 0;
    int column = 0;
    placeAt(k, row, column);
    if (row < 1 || row > kScreenRows) continue;
    const std::uint8_t character =
        k < line.size() ? static_cast<std::uint8_t>(line[k]) : std::uint8_t{0x20};
    screen_.set(row, column, Cell{character, attribute_});
  }
}

std::string TextConsole::pollKey() {
  beginOperation();
  screen_.hideCursor();
  if (!inputIsConsole_) {
    // The byte after the last line's end is the answer, whatever it is: the
    // LF of a CR LF too, so that an answer file of CR LF lines confirms.
    const std::optional<std::uint8_t> byte = readInputByte();
    skipLineFeed_ = false;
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
