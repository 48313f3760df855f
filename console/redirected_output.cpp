/*
 * Writes console text to redirected output while counting the column it would have reached, so
 * that wrapping and tabbing can be decided without a screen. Every method that writes must keep
 * column_ in step with its bytes.
 */
#include "console/redirected_output.h"

#include <cstdint>
#include <string>

#include "console/control_codes.h"
#include "console/screen.h"

namespace peltaro {
namespace {

bool isLineEnd(std::uint8_t c) { return c == kLineFeed || c == kCarriageReturn; }

// Codes that take no column on redirected output.
bool movesCursorOnly(std::uint8_t c) {
  return c == kBell || c == kHome || c == kFormFeed || (c >= kCursorRight && c <= kCursorDown);
}

}  // namespace

void RedirectedOutput::print(std::string_view text) {
  // At column 71 ten characters still fit and an eleventh moves the whole text to a new line. At
  // column 1 a text is never moved, however long.
  if (column_ > 1 && static_cast<int>(text.size()) > kScreenColumns + 1 - column_) newLine();
  write(text);
}

void RedirectedOutput::write(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<std::uint8_t>(ch);
    // Each code is converted on its own, so a CR LF inside the text becomes two line ends.
    if (isLineEnd(c)) {
      bytes += kLineEnd;
      column_ = 1;
      continue;
    }
    bytes += ch;
    if (c == kTab) {
      // Goes to the start of the next tab zone: with a width of 8, columns 1 to 8 all lead to 9.
      column_ = ((column_ - 1) / kTabWidth + 1) * kTabWidth + 1;
    } else if (!movesCursorOnly(c)) {
      ++column_;
    }
  }
  device_.writeOutput(bytes);
}

void RedirectedOutput::newLine() {
  device_.writeOutput(kLineEnd);
  column_ = 1;
}

void RedirectedOutput::tabTo(int column) {
  // A column already passed is reached on the next line, which also keeps the count of blanks
  // below from going negative.
  if (column < column_) newLine();
  device_.writeOutput(std::string(column - column_, ' '));
  column_ = column;
}

void RedirectedOutput::lineTyped(std::string_view line) {
  // A terminal that echoes has shown the line and its end already.
  if (!device_.inputEchoedByTerminal()) {
    device_.writeOutput(line);
    device_.writeOutput(kLineEnd);
  }
  column_ = 1;
}

}  // namespace peltaro
