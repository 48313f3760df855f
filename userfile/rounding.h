#pragma once

#include <cstdint>

namespace peltaro {

/// `value` rounded to the nearest integer, halves to even; a result outside
/// the 16-bit range, NaN or an infinity throws Failure(Overflow, "roundToInt16").
std::int16_t roundToInt16(float value);

/// As roundToInt16 for the signed 32-bit range; throws Failure(Overflow, "roundToInt32").
std::int32_t roundToInt32(float value);

/// Whether roundToInt16 / roundToInt32 convert `value` without an overflow.
bool roundsIntoInt16(float value);
bool roundsIntoInt32(float value);

}  // namespace peltaro
