/*
 * Checks readNumberItem on texts held in memory, so no settings file is involved. One table lists
 * the numbers that each text must yield in turn, another the failure that each text must raise,
 * and the last test reads once more after the final item. A reader keeps its position between
 * calls, so a value after the first also depends on how much the call before it consumed.
 */
#include "settings/number_item.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"
#include "settings/text_reader.h"

namespace peltaro {
namespace {

using namespace std::string_view_literals;

// An empty line is an item of 0, so CR LF followed by 5 gives 0 and then 5.
TEST(ReadNumberItemTest, ReadsTheItemsOfAText) {
  struct Case {
    std::string_view text;
    std::vector<float> values;
  } cases[] = {
      {" 60 \r\n", {60}},
      {"-3\r\n", {-3}},
      {" 1.234568E+07 \r\n", {12345680}},
      {"\r\n 5 \r\n", {0, 5}},
      {"12AB\r\n", {12}},
      {"ABC\r\n", {0}},
      {"60 100", {60, 100}},
      {"60,100", {60, 100}},
      {"60 , 100", {60, 100}},
      {"60   \r\n100", {60, 100}},
      // A line feed alone ends a line as CR LF does.
      {" 60 \n 100 \n", {60, 100}},
      {"60\n\n7", {60, 0, 7}},
      {"6\r7", {6, 7}},
      // Bytes 0 are dropped; an item runs up to the blank, so 1E 5 is two.
      {"1\0"
       "2"sv,
       {12}},
      {"1E 5", {1, 5}},
      {"\t7\r\n", {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TextReader reader = TextReader::overText(std::string(c.text));
    for (float value : c.values) EXPECT_EQ(readNumberItem(reader), value);
    // Shows that the last call also consumed the blanks and the line end behind its number.
    EXPECT_EQ(reader.peek(), TextReader::kEnd);
  }
}

// Byte 0x1A ends the text, so the 60 behind it is not reached.
TEST(ReadNumberItemTest, FailsPastTheEndAndOnBadNumbers) {
  struct Case {
    const char* text;
    FailureKind kind;
  } cases[] = {
      {"", FailureKind::InputPastEnd},        {"   ", FailureKind::InputPastEnd},
      {"\x1a 60", FailureKind::InputPastEnd}, {"1E39\r\n", FailureKind::Overflow},
      {"5.5%", FailureKind::TypeMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TextReader reader = TextReader::overText(c.text);
    try {
      readNumberItem(reader);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), c.kind);
      EXPECT_EQ(failure.operation(), "readNumberItem");
    }
  }
}

TEST(ReadNumberItemTest, TheLastItemLeavesNothingForTheNext) {
  TextReader reader = TextReader::overText(" 60 \r\n");
  EXPECT_EQ(readNumberItem(reader), 60);
  EXPECT_THROW(readNumberItem(reader), Failure);
}

}  // namespace
}  // namespace peltaro
