#pragma once

// For tests: what a row of the in-memory screen reads as.

#include <string>

#include "console/screen.h"

namespace peltaro {

/// Row `row` of the screen as text, one byte per cell, trailing blanks removed.
inline std::string rowText(const Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column) {
    text += static_cast<char>(screen.at(row, column).character);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace peltaro
