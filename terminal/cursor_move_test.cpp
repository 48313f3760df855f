#include "terminal/cursor_move.h"

#include <gtest/gtest.h>

namespace peltaro {
namespace {

TEST(CursorMove, TheShortestWayThere) {
  struct Case {
    KnownPosition from;
    int row;
    int column;
    std::string_view expected;
  };
  const Case cases[] = {
      // Nothing known: absolute, the parameters that are 1 left out.
      {{}, 1, 1, "\x1b[H"},
      {{}, 7, 1, "\x1b[7H"},
      {{}, 1, 7, "\x1b[1;7H"},
      {{}, 25, 80, "\x1b[25;80H"},
      {{7, std::nullopt}, 7, 5, "\x1b[7;5H"},  // a row alone is not enough
      // Both known: relative where that is shorter.
      {{7, 5}, 7, 5, ""},
      {{7, 5}, 7, 4, "\b"},
      {{7, 9}, 7, 5, "\b\b\b\b"},  // four backspaces: as long as ESC[4D
      {{7, 10}, 7, 5, "\x1b[5D"},
      {{7, 5}, 7, 6, "\x1b[C"},
      {{7, 5}, 7, 17, "\x1b[12C"},
      {{7, 5}, 6, 5, "\x1b[A"},
      {{7, 5}, 10, 5, "\x1b[3B"},
      {{11, 50}, 14, 47, "\x1b[3B\b\b\b"},
      {{11, 50}, 14, 40, "\x1b[14;40H"},  // ESC[3B ESC[10D is longer
      {{3, 70}, 1, 1, "\x1b[H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.expected));
    EXPECT_EQ(cursorMove(c.from, c.row, c.column), c.expected);
  }
}

}  // namespace
}  // namespace peltaro
