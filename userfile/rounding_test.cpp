#include "userfile/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "platform/failure.h"

namespace peltaro {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Turns the overflow exception into an empty optional, so that success and overflow compare alike;
// the exception's kind and operation name are checked on the way.
template <typename Int>
std::optional<Int> attempt(Int (*convert)(float), float value, const char* operation) {
  try {
    return convert(value);
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::Overflow);
    EXPECT_EQ(failure.operation(), operation);
    return std::nullopt;
  }
}

TEST(RoundingTest, NearestHalvesToEvenAndOverflowOutsideRange) {
  const std::nullopt_t overflow = std::nullopt;
  struct {
    float value;
    std::optional<std::int16_t> int16;
    std::optional<std::int32_t> int32;
  } const cases[] = {
      // halves go to the even neighbour
      {2.5f, 2, 2},
      {3.5f, 4, 4},
      {-2.5f, -2, -2},
      {-0.5f, 0, 0},
      {0.5f, 0, 0},
      {1.5f, 2, 2},
      {59.5f, 60, 60},
      // the largest floats with a half: 2^22 to 2^23
      {4194305.5f, overflow, 4194306},
      {8388607.5f, overflow, 8388608},
      {60.5f, 60, 60},
      // everything else to the nearest
      {0.49999997f, 0, 0},
      {2.5000002f, 3, 3},
      {-7.6f, -8, -8},
      // 16-bit edges
      {32767.4f, 32767, 32767},
      {32767.5f, overflow, 32768},
      {-32768.5f, -32768, -32768},
      {-32769.0f, overflow, -32769},
      // 32-bit edges: 2147483520 is the largest float below 2^31
      {2147483520.0f, overflow, 2147483520},
      {2147483648.0f, overflow, overflow},
      {-2147483648.0f, overflow, INT32_MIN},
      {-2147483904.0f, overflow, overflow},
      // not numbers at all
      {kInfinity, overflow, overflow},
      {-kInfinity, overflow, overflow},
      {std::nanf(""), overflow, overflow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << c.value);
    EXPECT_EQ(attempt(roundToInt16, c.value, "roundToInt16"), c.int16);
    EXPECT_EQ(attempt(roundToInt32, c.value, "roundToInt32"), c.int32);
    // The checks made before any conversion agree with the conversions.
    EXPECT_EQ(roundsIntoInt16(c.value), c.int16.has_value());
    EXPECT_EQ(roundsIntoInt32(c.value), c.int32.has_value());
  }
}

}  // namespace
}  // namespace peltaro
