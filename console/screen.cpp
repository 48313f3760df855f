#include "console/screen.h"

#include <algorithm>

namespace peltaro {

void Screen::scrollTextArea(std::uint8_t attribute) {
  auto rowStart = [this](int row) { return cells_.begin() + index(row, 1); };
  std::copy(rowStart(2), rowStart(kTextAreaRows + 1), rowStart(1));
  std::fill(rowStart(kTextAreaRows), rowStart(kTextAreaRows + 1), Cell{' ', attribute});
}

}  // namespace peltaro
