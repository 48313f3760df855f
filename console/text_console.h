#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/console_device.h"
#include "console/key.h"
#include "console/line_on_screen.h"
#include "console/redirected_output.h"
#include "console/screen.h"
#include "console/screen_image.h"
#include "console/screen_output.h"

namespace peltaro {

class LineEditor;

/// Where the cursor goes once a typed line is accepted.
enum class LineEnd { NewLine, StayOnLine };

/// The colour text console: an 80x25 screen with a print position, printed
/// text going to the screen or to redirected standard output, and the
/// keyboard side (line input and the key poll). Failing operations throw
/// Failure (IllegalFunctionCall, InputPastEnd).
class TextConsole : public ImageTarget {
 public:
  explicit TextConsole(ConsoleDevice& device);
  // The printed text's way out refers to members of this console.
  TextConsole(const TextConsole&) = delete;
  TextConsole& operator=(const TextConsole&) = delete;

  void clearScreen();
  /// Foreground 0-31 (16-31 blink), background 0-15; at least one given.
  void setColour(std::optional<int> foreground, std::optional<int> background = std::nullopt);
  /// Row 1-25, column 1-80; an omitted one keeps its value.
  void locate(std::optional<int> row, std::optional<int> column);
  void print(std::string_view text);
  /// Writes the characters at the cursor without the fit rule of `print`.
  void write(std::string_view text);
  void printLine(std::string_view text);
  void newLine();
  void tabTo(int column);
  void writeCell(int cellIndex, std::uint8_t character, CellAttribute attribute) override;

  /// Edits a line at the cursor until Enter; Ctrl-C or Ctrl-Break throw
  /// ConsoleStop{Break} with the print position at the end of the text.
  /// After Enter the cursor goes to the next line, or with LineEnd::StayOnLine
  /// stays where it stood in the line.
  std::string readLine(std::string_view prompt = {}, LineEnd end = LineEnd::NewLine);
  /// The line that the failure of readLine at the end of redirected input
  /// carries as its cause: what the caller was reading, in its own words.
  void setInputEndCause(std::string cause) { inputEndCause_ = std::move(cause); }
  /// The waiting key as 0, 1 or 2 bytes; never waits on the keyboard.
  std::string pollKey();
  /// Lets a caller that polls keys in a loop sleep between polls.
  void idle() { device_.idle(); }
  /// "Hit any key": a short pause, type-ahead dropped, one key awaited.
  void waitForAnyKey();

  void bell() { device_.bell(); }
  /// How a display smaller than the screen shows it, from now on.
  void setLayout(ScreenLayout layout) { screen_.setLayout(layout); }
  /// Sends the screen to the display.
  void present();

  bool isColourTextScreen() const override { return device_.showsColourText(); }
  void writeStandardOutput(std::string_view bytes) override { device_.writeOutput(bytes); }

  const Screen& screen() const { return screen_; }
  CellAttribute attribute() const { return attribute_; }
  bool outputIsConsole() const { return outputIsConsole_; }
  /// Standard output is a terminal that shows plain lines (see ConsoleDevice).
  bool outputIsPlainLines() const { return device_.outputIsPlainLines(); }
  bool inputIsConsole() const { return inputIsConsole_; }

 private:
  void beginOperation();

  // One thing for the line editor: a key, or characters that were already
  // waiting, typed as one group (then `group` is not empty).
  struct EditorEvent {
    Key key;
    std::string group;
  };
  // The two sources of a line's edits: keys typed at the terminal, and
  // bytes of redirected input (whose end fails the line).
  EditorEvent typedEvent();
  EditorEvent redirectedEvent();
  // The next byte of redirected input, CR LF and LF CR counted as one line end.
  std::optional<std::uint8_t> nextInputByte();
  // The next byte of redirected input as it stands, the screen shown first.
  std::optional<std::uint8_t> readInputByte();
  std::optional<Key> nextKey(KeyRead read);

  void startLine();
  void showEditCursor(const LineEditor& editor);
  [[noreturn]] void stopOnBreak(const LineEditor& editor, std::size_t shownLength);
  void acceptLine(LineEnd end, std::size_t position);
  void drawLine(const std::string& line, std::size_t oldLength);

  ConsoleDevice& device_;
  Screen screen_;
  int foreground_ = 7;
  int background_ = 0;
  CellAttribute attribute_ = kPlainAttribute;
  bool scrollPending_ = false;
  bool outputIsConsole_;
  bool inputIsConsole_;
  // The screen shows the editing unless both input and output are redirected.
  bool editingShown_;
  // Printed text goes to exactly one of these, chosen once.
  ScreenOutput screenOutput_;
  RedirectedOutput redirectedOutput_;
  TextOutput& output_;
  // The keyboard side: a key read ahead while gathering a group, and the
  // byte that would complete a CR LF or LF CR line end on redirected input.
  std::deque<Key> queuedKeys_;
  std::optional<std::uint8_t> lineEndPartner_;
  LineOnScreen typedLine_;
  std::string inputEndCause_;
};

}  // namespace peltaro
