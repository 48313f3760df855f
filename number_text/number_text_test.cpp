#include "number_text/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "number_text/number_reading.h"
#include "platform/failure.h"

namespace peltaro {
namespace {

using namespace std::string_view_literals;

TEST(FormatSingleTest, PrintsTheItemOfEveryKindOfValue) {
  struct Case {
    float value;
    const char* item;
  } cases[] = {
      // Whole numbers and signs.
      {60, " 60 "},
      {100, " 100 "},
      {0.0f, " 0 "},
      {-0.0f, " 0 "},
      {-3, "-3 "},
      // Fractions in fixed notation, no zero before the point.
      {0.5f, " .5 "},
      {-0.5f, "-.5 "},
      {1.5f, " 1.5 "},
      {0.05f, " .05 "},
      {1.0f / 3.0f, " .3333333 "},
      {2.0f / 3.0f, " .6666667 "},
      {123456.7f, " 123456.7 "},
      {0.1234567f, " .1234567 "},
      // Seven digits before the point is the fixed limit; halves go up.
      {1234567, " 1234567 "},
      {1234566.5f, " 1234567 "},
      {9999999, " 9999999 "},
      {10000000, " 1E+07 "},
      {12345678, " 1.234568E+07 "},
      {16777216, " 1.677722E+07 "},
      {-12345678, "-1.234568E+07 "},
      // The last digit at most seven places after the point.
      {0.01234567f, " 1.234567E-02 "},
      {0.0000001f, " .0000001 "},
      {0.0000012f, " .0000012 "},
      {0.00000012f, " 1.2E-07 "},
      {0.00000001f, " 1E-08 "},
      // A carry through nines gives a new leading digit.
      {9.9999997E-05f, " .0001 "},
      {9999999.5f, " 1E+07 "},
      // Extremes of single precision.
      {3.4E+38f, " 3.4E+38 "},
      {std::numeric_limits<float>::max(), " 3.402823E+38 "},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(printedItem(c.value), c.item);
  }
}

// Every power of ten and the whole numbers beside it, where the digits
// change in number, the top of single precision's exact steps of one, and a
// sample between; the number reader's fuzz target sweeps the rest.
TEST(FormatSingleTest, WholeNumbersOfUpToSevenDigitsReadBackExactly) {
  std::vector<int> wholes = {0, 8388607, 8388608, 9999998, 9999999};
  for (int power = 1; power <= 1000000; power *= 10) {
    wholes.insert(wholes.end(), {power - 1, power, power + 1});
  }
  for (int whole = 7; whole <= 9999999; whole += 9973) wholes.push_back(whole);
  for (const int whole : wholes) {
    SCOPED_TRACE(whole);
    const auto value = static_cast<float>(whole);
    const std::string text = formatSingle(value);
    EXPECT_EQ(text, " " + std::to_string(whole));
    EXPECT_EQ(parseNumber(text).value, value) << text;
  }
  EXPECT_EQ(formatSingle(-9999999), "-9999999");
  EXPECT_EQ(parseNumber(formatSingle(-9999999)).value, -9999999.0f);
  EXPECT_EQ(parseNumber(formatSingle(12345678)).value, 12345680.0f);
}

TEST(ParseNumberTest, ReadsValuesAndStopsAfterTheNumber) {
  struct Case {
    const char* text;
    float value;
    std::size_t end;
  } cases[] = {
      // Decimal forms; blanks, tabs and line ends inside are ignored.
      {"60", 60, 2},
      {"-3", -3, 2},
      {"-1.5E-3", -0.0015f, 7},
      {"", 0, 0},
      {"  +12.5  ", 12.5f, 9},
      {"1 000", 1000, 5},
      {"- 1\r\n2", -12, 6},
      {"1e3", 1000, 3},
      {"1D3", 1000, 3},
      {"1E+2", 100, 4},
      {"25d-1", 2.5f, 5},
      {"1E", 1, 2},
      {".5", 0.5f, 2},
      {"5.", 5, 2},
      {"1.2.3", 1.2f, 3},
      {"000.00125", 0.00125f, 9},
      // Beyond 18 significant digits only the point's position counts.
      {"1234567890123456789999", 1.23456789012345678e21f, 22},
      {"0.1234567890123456789999", 0.123456789012345678f, 24},
      // Just above the midpoint of 1 and the next single, but not within 18 digits.
      {"1.00000005960464477539062500001", 1.0f, 31},
      {"1.00000005960464478", 1.00000011920928955f, 19},
      // Radix forms.
      {"&H1F", 31, 4},
      {"&h1f", 31, 4},
      {"&HFFFF", -1, 6},
      {"&H7FFF", 32767, 6},
      {"&H10000", 65536, 7},
      {"&HFFFFFFFF", -1, 10},
      {"&17", 15, 3},
      {"&O17", 15, 4},
      {"&H 1", 0, 3},
      {"&H", 0, 2},
      // Suffixes.
      {"5!", 5, 2},
      {"5#", 5, 2},
      {"5%", 5, 2},
      {"5 %", 5, 3},
      {"-32768%", -32768, 7},
      {"2147483647&", 2147483647.0f, 11},
      {"&HFFFF%", -1, 7},
      {"&H7FFFFFFF&", 2147483647.0f, 11},
      // Out of range below: zero or a subnormal, never a failure.
      {"1E-50", 0, 5},
      {"-1E-50", 0, 6},
      {"1E-40", 1e-40f, 5},
      {"3.4028235E+38", std::numeric_limits<float>::max(), 13},
      // No mantissa digit reads as zero.
      {"-0", 0, 2},
      {"+", 0, 1},
      {".", 0, 1},
      {"E5", 0, 2},
      {"abc", 0, 0},
      // What follows the number is left, after the blanks are passed.
      {"12abc", 12, 2},
      {"12 abc", 12, 3},
      {"1,2", 1, 1},
      {"7 \t\n", 7, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    NumberReading reading = parseNumber(c.text);
    EXPECT_EQ(reading.value, c.value);
    EXPECT_EQ(std::signbit(reading.value), std::signbit(c.value));
    EXPECT_EQ(reading.end, c.end);
  }
}

TEST(ParseNumberTest, FailsOnOverflowAndWrongSuffix) {
  struct Case {
    const char* text;
    FailureKind kind;
  } cases[] = {
      {"1E39", FailureKind::Overflow},
      {"-1E39", FailureKind::Overflow},
      {"3.5E+38", FailureKind::Overflow},
      {"1E99999999999", FailureKind::Overflow},
      {"&H100000000", FailureKind::Overflow},
      {"5.5%", FailureKind::TypeMismatch},
      {"5.%", FailureKind::TypeMismatch},
      {"1E2%", FailureKind::TypeMismatch},
      {"32768%", FailureKind::TypeMismatch},
      {"-32769%", FailureKind::TypeMismatch},
      {"2147483648&", FailureKind::TypeMismatch},
      {"99999999999&", FailureKind::TypeMismatch},
      {"&H10000%", FailureKind::TypeMismatch},
      {"&H80000000&", FailureKind::TypeMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parseNumber(c.text);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), c.kind);
      EXPECT_EQ(failure.operation(), "parseNumber");
    }
  }
}

}  // namespace
}  // namespace peltaro
