#include "userfile/rounding.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/failure.h"

namespace peltaro {

namespace {

// A float of 2^23 or more is a whole number; a smaller one truncates into an
// int32 exactly. So the floor needs no libm, which the compiler would call
// for std::floor when optimising for size.
double floorOf(float value) {
  constexpr float kWholeFrom = 8388608.0f;  // 2^23
  if (std::fabs(value) >= kWholeFrom) return value;
  const auto truncated = static_cast<double>(static_cast<std::int32_t>(value));
  return truncated > value ? truncated - 1.0 : truncated;
}

// Rounds in double, where every float and the distance to its floor are
// exact, and without depending on the floating-point environment's rounding
// mode. Returns false for NaN and the infinities.
bool roundHalfEven(float value, double& rounded) {
  if (!std::isfinite(value)) {
    return false;
  }
  const double x = value;
  const double below = floorOf(value);
  const double fraction = x - below;
  if (fraction > 0.5) {
    rounded = below + 1.0;
  } else if (fraction < 0.5) {
    rounded = below;
  } else {
    // A float with a half has fewer than 24 integer bits: `below` fits in
    // an int32, and its parity needs no remainder call (nor libm).
    rounded = static_cast<std::int32_t>(below) % 2 == 0 ? below : below + 1.0;
  }
  return true;
}

// `value` rounded, when the result fits in Int.
template <typename Int>
bool roundsInto(float value, double& rounded) {
  return roundHalfEven(value, rounded) &&
         rounded >= static_cast<double>(std::numeric_limits<Int>::min()) &&
         rounded <= static_cast<double>(std::numeric_limits<Int>::max());
}

template <typename Int>
Int roundTo(float value, const char* operation) {
  double rounded = 0.0;
  if (!roundsInto<Int>(value, rounded)) throw Failure(FailureKind::Overflow, operation);
  return static_cast<Int>(rounded);
}

}  // namespace

std::int16_t roundToInt16(float value) { return roundTo<std::int16_t>(value, "roundToInt16"); }

std::int32_t roundToInt32(float value) { return roundTo<std::int32_t>(value, "roundToInt32"); }

bool roundsIntoInt16(float value) {
  double rounded = 0.0;
  return roundsInto<std::int16_t>(value, rounded);
}

bool roundsIntoInt32(float value) {
  double rounded = 0.0;
  return roundsInto<std::int32_t>(value, rounded);
}

}  // namespace peltaro
