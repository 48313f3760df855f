#include "app/number_entry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/text_console.h"
#include "testing/memory_device.h"
#include "testing/row_text.h"

namespace peltaro {
namespace {

// What the operator types at the entry, and what comes of it: a value, or
// "Redo from start" (after the reading's failure message, if it failed) and
// a new entry, where 7 is typed.
TEST(NumberEntry, TypedNumbers) {
  constexpr float kRetyped = 7;
  struct Case {
    std::string typed;
    float value;
    std::optional<std::string> failure;  // the message before "Redo from start"
    bool redo;
  } cases[] = {
      {"&H1F", 31, std::nullopt, false},    {"", 0, std::nullopt, false},
      {"-", 0, std::nullopt, false},        {"5.5%", kRetyped, "Type mismatch", true},
      {"1e40", kRetyped, "Overflow", true}, {"1,2", kRetyped, std::nullopt, true},
  };
  constexpr int kRow = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    MemoryDevice device;
    TextConsole console(device);
    console.clearScreen();
    console.locate(kRow, 1);
    device.typeText(c.typed + "\r");
    device.typeText("7\r");
    EXPECT_EQ(enterNumber(console), c.value);
    EXPECT_EQ(device.keysLeft(), c.redo ? 0u : 2u);
    if (!c.redo) {
      EXPECT_EQ(rowText(console.screen(), kRow + 2), "");
      continue;
    }
    // The messages and the new entry go below the entry, one row each.
    int row = kRow + 2;
    if (c.failure) {
      EXPECT_EQ(rowText(console.screen(), row++), *c.failure);
    }
    EXPECT_EQ(rowText(console.screen(), row++), "Redo from start");
    EXPECT_EQ(rowText(console.screen(), row), "7");
  }
}

// A value the caller's field cannot hold is answered as a number too large.
TEST(NumberEntry, AValueTheFieldCannotHoldIsAnOverflow) {
  MemoryDevice device;
  TextConsole console(device);
  console.clearScreen();
  console.locate(5, 1);
  device.typeText("40000\r7\r");
  EXPECT_EQ(enterNumber(console, [](float value) { return value < 32768; }), 7);
  EXPECT_EQ(rowText(console.screen(), 7), "Overflow");
  EXPECT_EQ(rowText(console.screen(), 8), "Redo from start");
  EXPECT_EQ(rowText(console.screen(), 9), "7");
}

}  // namespace
}  // namespace peltaro
