#pragma once

#include <string_view>

#include "console/console_device.h"
#include "console/text_output.h"

namespace peltaro {

/// Printing to redirected standard output: the bytes as they are, a CR or an
/// LF as CR LF. The column is counted from the last line end, so that the fit
/// rule of print and tabTo act as on the screen's 80 columns.
class RedirectedOutput final : public TextOutput {
 public:
  explicit RedirectedOutput(ConsoleDevice& device) : device_(device) {}

  void print(std::string_view text) override;
  void write(std::string_view text) override;
  void newLine() override;
  void tabTo(int column) override;
  /// Writes the line and its end, unless a terminal that echoes has shown
  /// them already.
  void lineTyped(std::string_view line) override;

 private:
  ConsoleDevice& device_;
  int column_ = 1;
};

}  // namespace peltaro
