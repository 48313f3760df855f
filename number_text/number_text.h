#pragma once

#include <string>

namespace peltaro {

/// Significant digits of the printed form of a single-precision number.
inline constexpr int kSinglePrecisionDigits = 7;

/// The printed form of `value`: a blank or "-" in the sign position, then at
/// most 7 significant digits in fixed or exponent notation (" 60", "-.5",
/// " 1.234568E+07"). `value` must be finite.
std::string formatSingle(float value);

/// The printed item: formatSingle(value) followed by one blank, the piece that
/// goes to the console or a file when a number is printed.
std::string printedItem(float value);

}  // namespace peltaro
