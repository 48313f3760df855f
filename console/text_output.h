#pragma once

#include <string_view>

namespace peltaro {

/// Where the console's printed text goes: the screen (ScreenOutput) or
/// redirected standard output (RedirectedOutput), chosen once at start.
class TextOutput {
 public:
  virtual ~TextOutput() = default;

  /// Text that does not fit in the rest of the row starts on a new line.
  virtual void print(std::string_view text) = 0;
  /// Text as it is, without the fit rule of print.
  virtual void write(std::string_view text) = 0;
  virtual void newLine() = 0;
  /// To `column` (1-80) of this row, or of the next when it is left of here.
  virtual void tabTo(int column) = 0;
  /// A line was typed and accepted; `line` is what was typed.
  virtual void lineTyped(std::string_view line) = 0;
};

}  // namespace peltaro
