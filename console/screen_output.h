#pragma once

#include <cstdint>
#include <string_view>

#include "console/console_device.h"
#include "console/screen.h"
#include "console/text_output.h"

namespace peltaro {

/// The cursor to column 1 of the next row; at row 24 or 25 the text area
/// scrolls up one row instead, blanked in `attribute`, and the cursor goes to
/// row 24.
void moveToNextLine(Screen& screen, CellAttribute attribute);

/// Printing onto the screen by the rules of the PC text screen: characters
/// at the cursor in the current attribute, control codes acted on (bell, tab,
/// line ends, home, form feed, the four cursor moves), a character past
/// column 80 on the next row. The device rings the bell and is shown the
/// screen at each new line.
class ScreenOutput final : public TextOutput {
 public:
  /// `attribute` is the console's current one, read at each character.
  ScreenOutput(Screen& screen, ConsoleDevice& device, const CellAttribute& attribute)
      : screen_(screen), device_(device), attribute_(attribute) {}

  void print(std::string_view text) override;
  void write(std::string_view text) override;
  void newLine() override;
  void tabTo(int column) override;
  /// The screen shows the typed line already.
  void lineTyped(std::string_view /*line*/) override {}

 private:
  void putCharacter(std::uint8_t character);
  void moveCursor(std::uint8_t code);
  void putPrintable(std::uint8_t character);
  void putBlank() { putPrintable(' '); }

  Screen& screen_;
  ConsoleDevice& device_;
  const CellAttribute& attribute_;
};

}  // namespace peltaro
